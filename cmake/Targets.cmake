# The three kinds of thing the tree builds: layers, embedded files and test programs.

include(GoogleTest)

# vantik_add_layer(<name> [LINK <targets>...])
# Makes the static library vantik_<name> from the sources of the current folder.
function(vantik_add_layer name)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_library(vantik_${name} STATIC ${sources})
    target_include_directories(vantik_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(vantik_${name} PUBLIC ${ARG_LINK})
endfunction()

# vantik_embed(<target> FUNCTION <name> [BASE <folder>] FILES <files>...)
# Compiles files into the target and defines `vantik::EmbeddedFiles vantik::<name>()`, which the target's own header
# declares. A file is named by its path below BASE (the current folder by default); "name=path" names it explicitly.
# A file may be the output of a custom command of the same folder.
function(vantik_embed target)
    cmake_parse_arguments(ARG "" "FUNCTION;BASE" "FILES" ${ARGN})
    get_filename_component(base "${ARG_BASE}/." ABSOLUTE)
    if(NOT ARG_BASE)
        set(base ${CMAKE_CURRENT_SOURCE_DIR})
    endif()

    set(index 0)
    foreach(entry IN LISTS ARG_FILES)
        if(entry MATCHES "^([^=/][^=]*)=(.*)$")
            set(name ${CMAKE_MATCH_1})
            get_filename_component(path ${CMAKE_MATCH_2} ABSOLUTE BASE_DIR ${base})
        else()
            get_filename_component(path ${entry} ABSOLUTE BASE_DIR ${base})
            file(RELATIVE_PATH name ${base} ${path})
        endif()
        string(APPEND EMBED_BLOBS "EMBED(${ARG_FUNCTION}${index}, \"${path}\")\n")
        string(APPEND EMBED_ROWS "        {\"${name}\", CONTENT(${ARG_FUNCTION}${index})},\n")
        list(APPEND paths ${path})
        math(EXPR index "${index} + 1")
    endforeach()

    set(source ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/embedded_files.cpp.in ${source} @ONLY)
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${paths}")
    target_sources(${target} PRIVATE ${source})
endfunction()

# vantik_add_tests(<name> LINK <targets>... [FILTER <pattern>])
# Makes the GoogleTest program <name>_tests from the sources of the current folder; its CTest label is <name>.
# FILTER, a --gtest_filter pattern, keeps CTest to the tests it names.
function(vantik_add_tests name)
    cmake_parse_arguments(ARG "" "FILTER" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_LINK} vantik_test_support GTest::gmock_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         TEST_FILTER "${ARG_FILTER}" PROPERTIES LABELS ${name})
endfunction()
