# Pictures of the dialog's pages go to the build folder's test results.
target_compile_definitions(win_settings_dialog_tests PRIVATE
  DORVANE_SHOTS_DIR="${CMAKE_BINARY_DIR}/test-results/settings-dialog")
