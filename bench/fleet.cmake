# One Ansible play over 20 and 50 machines on loopback addresses, against the same play with
# Ansible's ping; pellomarch-cli's own share timed on the machines.
include(${CMAKE_SOURCE_DIR}/tests/ansible/fleet.cmake)
add_executable(fleet_bench ${CMAKE_CURRENT_LIST_DIR}/fleet_bench.cpp)
target_link_libraries(fleet_bench PRIVATE pellomarch_test_fleet benchmark::benchmark)
target_compile_definitions(fleet_bench PRIVATE PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>"
  PELLOMARCH_COLLECTIONS="${PELLOMARCH_ANSIBLE_COLLECTIONS}")
add_dependencies(fleet_bench pellomarch-cli)
if(TARGET pellomarch_ansible)
  add_dependencies(fleet_bench pellomarch_ansible)
endif()
