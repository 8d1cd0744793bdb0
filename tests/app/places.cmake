# The window on a Wine prefix with an entry in every place, through the real start-up, headless.
pellomarch_add_test(app_places_test
  ${CMAKE_SOURCE_DIR}/app/Pellomarch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/places_test.cpp)
target_link_libraries(app_places_test PRIVATE pellomarch_core pellomarch_res pellomarch_machine pellomarch_afx_internals
                      pellomarch_test_widgets Qt6::Widgets Qt6::Test)
target_compile_definitions(app_places_test PRIVATE
  PELLOMARCH_MANUAL="${CMAKE_SOURCE_DIR}/app/help/pellomarch-help.html")
