# The program's compiled resources against the lists they must hold. No windows: the tables are
# read through afx::res alone.
if(TARGET pellomarch_res)
  pellomarch_add_test(app_resources_test ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp)
  target_include_directories(app_resources_test PRIVATE ${CMAKE_SOURCE_DIR}/res ${PELLOMARCH_PLATFORM_DIR}/afx)
  target_link_libraries(app_resources_test PRIVATE pellomarch_res pellomarch_resdata GTest::gtest_main)
endif()

# The committed images are the ones the committed drawings give.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME app_resources_images_drawn COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/res/draw-images.py --check)
endif()
