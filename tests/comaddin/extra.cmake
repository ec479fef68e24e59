# The Outlook store and address-book fake of the shared look-ups' tests.
target_sources(comaddin_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/addincore/outlook_store_fake.cpp)
target_include_directories(comaddin_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/addincore)
