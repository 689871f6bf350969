# OpenCV core, imgproc and imgcodecs as the interface target velmora_opencv.
# Debian's split -dev packages ship no CMake or pkg-config files, so the
# libraries are found by hand; the headers are system headers, so their
# warnings are not ours.
include_guard(GLOBAL)

find_path(VELMORA_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(velmora_opencv INTERFACE)
target_include_directories(velmora_opencv SYSTEM INTERFACE ${VELMORA_OPENCV_INCLUDE_DIR})
foreach(module core imgproc imgcodecs)
    find_library(VELMORA_OPENCV_${module} opencv_${module} REQUIRED)
    target_link_libraries(velmora_opencv INTERFACE ${VELMORA_OPENCV_${module}})
endforeach()
