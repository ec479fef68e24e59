# The Win32 telephone line over tapi32 (the line simulator's tapi32.dll beside
# the test under Wine) with the number preparation of the main program.
set(dialer_dir ${PROJECT_SOURCE_DIR}/dialer)
target_sources(win_numberprep_tests PRIVATE ${dialer_dir}/win/tapi_line_win.cpp)
target_include_directories(win_numberprep_tests PRIVATE ${dialer_dir})
# The system's import library by flag; the DLL found at run time is the simulator.
target_link_libraries(win_numberprep_tests PRIVATE dialer_core -ltapi32)
