pellomarch_add_test(app_list_tests ${CMAKE_CURRENT_LIST_DIR}/list_test.cpp)
# pellomarch_res is an object library: its module registers from an object file of each test.
target_link_libraries(app_list_tests PRIVATE pellomarch_app_testframe pellomarch_res)
# Lets a test change the Run key from another process between the listing's count and its reads,
# and stand in a Windows directory that the machine cannot give.
target_link_options(app_list_tests PRIVATE
  "-Wl,--wrap=_Z16RegQueryInfoKeyAP6HKEY__PcPjS2_S2_S2_S2_S2_S2_S2_S2_P8FILETIME"
  "-Wl,--wrap=_Z20GetWindowsDirectoryAPcj")
