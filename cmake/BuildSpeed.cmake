# Cheaper builds, each used only when its tool is installed: ccache keeps
# compiled objects in ~/.cache/ccache, so a second build of the same sources
# (a new clone, a sanitizer tree after a change elsewhere) is mostly cache
# hits; mold links the test programs, which carry debug information, in a
# fraction of the time of the default linker.
#
# Objects do not depend on where the clone lies: paths in debug information
# and __FILE__ are relative to the source folder, ccache rewrites the paths
# it is given below it, and the build's working folder is left out of the
# hash. A clone in another folder then reuses the first one's objects.

option(VELMORA_CCACHE "Compile through ccache when it is installed" ON)
option(VELMORA_FAST_LINKER "Link with mold (or lld) when it is installed" ON)

if(VELMORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(VELMORA_CCACHE_PROGRAM ccache)
    if(VELMORA_CCACHE_PROGRAM)
        # Precompiled headers are cached too: ccache needs to be told that the
        # __TIME__ and __DATE__ of a header do not matter and that a macro
        # defined on the command line may differ from the header's build.
        set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
                     CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${VELMORA_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
        add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
    endif()
endif()

if(VELMORA_FAST_LINKER)
    foreach(linker mold lld)
        include(CheckCXXSourceCompiles)
        set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${linker})
        check_cxx_source_compiles("int main() { return 0; }" VELMORA_HAS_LD_${linker})
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(VELMORA_HAS_LD_${linker})
            add_link_options(-fuse-ld=${linker})
            break()
        endif()
    endforeach()
endif()
