# Shared build settings and helpers.

set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(VELMORA_WERROR)
    list(APPEND VELMORA_WARNINGS -Werror)
endif()

# Applies the project's warnings to a target.
function(velmora_target target)
    target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
endfunction()

# velmora_library(NAME [QT] SOURCES ... [LIBS ...])
# A static library of one subsystem. Without QT it cannot see any Qt header.
function(velmora_library name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    velmora_target(${name})
endfunction()

# velmora_test(NAME [QT_MAIN] SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest. Widget tests run on the
# offscreen platform with a 1920x1080 screen; QT_MAIN gives them a main that
# creates the QApplication. Each test carries its program's name as a CTest
# label, so `ctest -L` picks whole suites.
function(velmora_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS" ${ARGN})
    # The test mark and the Qt main are compiled once and linked into every
    # test program that needs them.
    if(NOT TARGET velmora_test_mark)
        add_library(velmora_test_mark OBJECT ${PROJECT_SOURCE_DIR}/tests/support/UnderTest.cpp)
        velmora_target(velmora_test_mark)
        add_library(velmora_test_qtmain OBJECT ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
        target_link_libraries(velmora_test_qtmain PUBLIC Qt6::Widgets GTest::gtest)
        velmora_target(velmora_test_qtmain)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velmora_test_mark)
    if(ARG_QT_MAIN)
        target_link_libraries(${name} PRIVATE velmora_test_qtmain Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    # The tests' own code is not optimised: the code under test is, as built
    # for the program, while a test file (large functions of expanded
    # assertions) then compiles in about 60 % of the time, under the
    # sanitizers too.
    target_compile_options(${name} PRIVATE -O0)
    set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY
                                                         ${CMAKE_BINARY_DIR}/tests)
    velmora_target(${name})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/offscreen-1080p.json"
            TIMEOUT 300
            LABELS ${name})
endfunction()

# VELMORA_SANITIZE=address builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, VELMORA_SANITIZE=thread with ThreadSanitizer.
# Both at -O1 (placed after the build type's -O2, so it wins): fast enough to
# run the whole suite, still readable stacks. Their debug information is line
# tables only (-g1), all a report's stacks need, which compiles a third
# faster than full debug information. Any undefined behaviour aborts the test
# that meets it instead of printing and going on.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread")
set_property(CACHE VELMORA_SANITIZE PROPERTY STRINGS "" address thread)
if(VELMORA_SANITIZE STREQUAL "address")
    add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZE STREQUAL "thread")
    add_compile_options(-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VELMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VELMORA_SANITIZE must be address, thread or empty")
endif()
