# The add-in's dialogs, driven in this test program: the dialog code and its
# resources are built into it, as the add-in has no command that opens the
# number-choice dialog yet.
target_sources(win_addin2_dialogs_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/addin2/win/addin_ui_win.cpp
  ${PROJECT_SOURCE_DIR}/addin2/res/dorvaneaddin2.rc)
set_source_files_properties(${PROJECT_SOURCE_DIR}/addin2/res/dorvaneaddin2.rc TARGET_DIRECTORY win_addin2_dialogs_tests
  PROPERTIES COMPILE_DEFINITIONS "DORVANE_ADDIN_FILE=\\\"test.dll\\\"")
target_include_directories(win_addin2_dialogs_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/addin2/win ${PROJECT_SOURCE_DIR}/addin2/res)
target_link_libraries(win_addin2_dialogs_tests PRIVATE addin2_core comctl32 gdi32 user32)
