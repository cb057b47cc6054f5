# The sign-in, download and install workflows: a real window over the phone simulator and the
# download-tool stand-in, and the download walk on its own.
add_library(workflows_tool STATIC ${CMAKE_CURRENT_LIST_DIR}/workflows_tool.cpp)
target_link_libraries(workflows_tool PUBLIC vantorix_store Qt5::Test nlohmann_json::nlohmann_json)
target_compile_definitions(workflows_tool PRIVATE FAKE_IPATOOL="$<TARGET_FILE:fake-ipatool>")
add_dependencies(workflows_tool fake-ipatool)

function(workflows_test name)
  window_suite(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE workflows_tool)
endfunction()

workflows_test(workflows_batch_test ${CMAKE_CURRENT_LIST_DIR}/workflows_batch_test.cpp)
workflows_test(workflows_account_test ${CMAKE_CURRENT_LIST_DIR}/workflows_account_test.cpp)
workflows_test(workflows_download_test ${CMAKE_CURRENT_LIST_DIR}/workflows_download_test.cpp)
workflows_test(workflows_install_test ${CMAKE_CURRENT_LIST_DIR}/workflows_install_test.cpp
  ${PROJECT_SOURCE_DIR}/testing/fake-ipatool/package.cpp)
target_include_directories(workflows_install_test PRIVATE ${PROJECT_SOURCE_DIR}/testing/fake-ipatool)
target_link_libraries(workflows_install_test PRIVATE libzip::zip)
workflows_test(workflows_walkthrough_test ${CMAKE_CURRENT_LIST_DIR}/workflows_walkthrough_test.cpp)
target_compile_definitions(workflows_walkthrough_test PRIVATE DEMO_PHONE="${PROJECT_SOURCE_DIR}/testing/phonesim/demo.json")
workflows_test(workflows_restore_test ${CMAKE_CURRENT_LIST_DIR}/workflows_restore_test.cpp
  ${PROJECT_SOURCE_DIR}/testing/fake-ipatool/package.cpp)
target_include_directories(workflows_restore_test PRIVATE ${PROJECT_SOURCE_DIR}/testing/fake-ipatool ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(workflows_restore_test PRIVATE libzip::zip)
target_compile_definitions(workflows_restore_test PRIVATE DEMO_PHONE="${PROJECT_SOURCE_DIR}/testing/phonesim/demo.json")
workflows_test(workflows_uninstall_test ${CMAKE_CURRENT_LIST_DIR}/workflows_uninstall_test.cpp)
workflows_test(workflows_versions_test ${CMAKE_CURRENT_LIST_DIR}/workflows_versions_test.cpp)
workflows_test(workflows_pair_test ${CMAKE_CURRENT_LIST_DIR}/workflows_pair_test.cpp)
