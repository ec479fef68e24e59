# The word-list glue and the language chooser, built into the tests together
enable_language(RC)
# with the word lists themselves, without the rest of the main program.
set(dialer_dir ${PROJECT_SOURCE_DIR}/dialer)
target_sources(win_multilang_tests PRIVATE
  ${dialer_dir}/multilang.cpp
  ${dialer_dir}/language.cpp
  ${dialer_dir}/win/multilang_win.cpp
  ${dialer_dir}/win/language_dialog.cpp
  ${dialer_dir}/res/lang/lang.rc)
target_include_directories(win_multilang_tests PRIVATE ${dialer_dir} ${dialer_dir}/res)
target_link_libraries(win_multilang_tests PRIVATE comctl32)
