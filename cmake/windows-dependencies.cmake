# The libraries of the Windows build, found or made for the mingw-w64 target (see
# cmake/mingw-w64.cmake). HTTPS goes through the system's WinHTTP, so there is no curl or OpenSSL;
# the header-only libraries come from the build machine's packages, zlib from the target's own
# folder, GoogleTest from its source package compiled by the cross compiler. Each is offered under
# the target name the native build's find_package gives it, so the rest of the tree links the same
# names on both systems.

# Only the folders of the header-only libraries: the build machine's whole /usr/include on the
# path would shadow the C library of the target.
set(_host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${_host_include})
foreach(_library nlohmann fmt)
    if(NOT EXISTS /usr/include/${_library})
        message(FATAL_ERROR "/usr/include/${_library} is missing: run scripts/setup.sh")
    endif()
    if(NOT EXISTS ${_host_include}/${_library})
        file(CREATE_LINK /usr/include/${_library} ${_host_include}/${_library} SYMBOLIC)
    endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_host_include})
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_host_include}
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# One self-contained executable: the C and C++ runtimes and winpthreads linked in.
add_link_options(-static)
# UTF-16 entry points of the system are the ones used; the targeted system is Windows 10.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

if(ORVELLA_TESTS)
    set(_googletest /usr/src/googletest)
    if(NOT EXISTS ${_googletest}/CMakeLists.txt)
        message(FATAL_ERROR "${_googletest} is missing: install the googletest package")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(_target gtest gtest_main gmock gmock_main)
        # The test code's own warnings are the ones of interest.
        target_compile_options(${_target} PRIVATE -w)
        # Its own build names them GTest::..., as the installed package does.
        if(NOT TARGET GTest::${_target})
            add_library(GTest::${_target} ALIAS ${_target})
        endif()
    endforeach()
endif()
