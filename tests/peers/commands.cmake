# What the Add and Remove commands leave behind, read by lnkinfo and run by Wine.
pellomarch_add_test(commands_peer_tests ${CMAKE_CURRENT_LIST_DIR}/commands_peer_test.cpp)
# pellomarch_res is an object library: its module registers from an object file of each test.
target_link_libraries(commands_peer_tests PRIVATE pellomarch_app_testframe pellomarch_res)

# What Add and Remove change in an offline Windows installation, read by hivexregedit and reged.
pellomarch_add_test(hive_peer_tests ${CMAKE_CURRENT_LIST_DIR}/hive_peer_test.cpp)
target_link_libraries(hive_peer_tests PRIVATE pellomarch_app_testframe pellomarch_res pellomarch_test_hives)
