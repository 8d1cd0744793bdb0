# The Ansible collection pellomarch.wine, built and installed by ansible-galaxy as a user would,
# then shipped in share/ansible/collections, where Debian's Ansible looks for collections by default.
find_program(PELLOMARCH_ANSIBLE_GALAXY ansible-galaxy)
set(PELLOMARCH_ANSIBLE_COLLECTIONS ${CMAKE_BINARY_DIR}/ansible/collections
    CACHE INTERNAL "Where the build installs the collection, as ANSIBLE_COLLECTIONS_PATH names it")
if(NOT PELLOMARCH_ANSIBLE_GALAXY)
  message(STATUS "ansible-galaxy not found: the Ansible collection is neither built nor installed")
  return()
endif()

set(source ${CMAKE_SOURCE_DIR}/ansible)
file(STRINGS ${source}/galaxy.yml collection_version REGEX "^version: ")
string(REGEX REPLACE "^version: *" "" collection_version "${collection_version}")
set(tarball ${CMAKE_BINARY_DIR}/ansible/pellomarch-wine-${collection_version}.tar.gz)
set(installed ${PELLOMARCH_ANSIBLE_COLLECTIONS}/ansible_collections/pellomarch/wine)
# ansible-galaxy keeps its cache and reads its configuration in the build tree, not the user's.
file(WRITE ${CMAKE_BINARY_DIR}/ansible/ansible.cfg "")
set(galaxy ${CMAKE_COMMAND} -E env ANSIBLE_CONFIG=${CMAKE_BINARY_DIR}/ansible/ansible.cfg ANSIBLE_HOME=${CMAKE_BINARY_DIR}/ansible/home
    ANSIBLE_COLLECTIONS_PATH=${PELLOMARCH_ANSIBLE_COLLECTIONS} ${PELLOMARCH_ANSIBLE_GALAXY} collection)
add_custom_command(OUTPUT ${tarball} ${installed}/MANIFEST.json
  COMMAND ${galaxy} build ${source} --output-path ${CMAKE_BINARY_DIR}/ansible --force
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installed}
  COMMAND ${galaxy} install ${tarball} -p ${PELLOMARCH_ANSIBLE_COLLECTIONS} --force
  DEPENDS ${source}/galaxy.yml ${source}/README.md ${source}/meta/runtime.yml
          ${source}/plugins/doc_fragments/cli.py ${source}/plugins/module_utils/pellomarch_cli.py
          ${source}/plugins/modules/startup.py ${source}/plugins/modules/startup_info.py
          ${CMAKE_CURRENT_SOURCE_DIR}/copyright
  VERBATIM)
add_custom_target(pellomarch_ansible ALL DEPENDS ${tarball} ${installed}/MANIFEST.json)

install(DIRECTORY ${installed} DESTINATION ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/pellomarch
        PATTERN __pycache__ EXCLUDE)
