# The ribbon XML is checked with the Office host stand-in's own rules.
target_link_libraries(addin2_tests PRIVATE officehost_core)
target_include_directories(addin2_tests PRIVATE ${PROJECT_SOURCE_DIR}/testkit/officehost)
# The directory stand-in's parser plays the provider reading the query.
target_link_libraries(addin2_tests PRIVATE standins_core)
# The Outlook store and address-book fake of the shared look-ups' tests.
target_sources(addin2_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/addincore/outlook_store_fake.cpp)
target_include_directories(addin2_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/addincore)
