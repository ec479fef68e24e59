# The ribbon XML is checked with the Office host stand-in's own rules.
target_link_libraries(addin2_tests PRIVATE officehost_core)
target_include_directories(addin2_tests PRIVATE ${PROJECT_SOURCE_DIR}/testkit/officehost)
# The directory stand-in's parser plays the provider reading the query.
target_link_libraries(addin2_tests PRIVATE standins_core)
