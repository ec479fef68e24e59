# The command-bar add-in's clock window, built from the add-in's own source.
target_sources(win_comaddin_clock_tests PRIVATE ${PROJECT_SOURCE_DIR}/comaddin/win/clock_win.cpp)
target_include_directories(win_comaddin_clock_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/comaddin ${PROJECT_SOURCE_DIR}/comaddin/win)
target_link_libraries(win_comaddin_clock_tests PRIVATE comaddin_core addincore_win user32)
