# The downloadable packages, built by scripts/package.sh: a Debian package on Linux, a zip on
# Windows. Included by the top CMakeLists.txt when ORVELLA_PACKAGE is on; `cpack` in the build tree
# then writes the package from the install rules.
#
# Each package carries the notices of the works compiled or linked into what it ships, taken from
# the Debian packages they come from (and, for the installer page's scripts and styles, from
# their npm packages).

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "connects the alerting of a SolarWinds Orion server to Orvella")
set(CPACK_PACKAGE_VENDOR "Orvella")
set(CPACK_STRIP_FILES ON)
# cpack installs without building the whole tree first (the test programs of a test command's
# tree, the stand-in servers): orvella_package below builds what the package holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(_notices_dir ${PROJECT_BINARY_DIR}/notices)
set(_package_files "")

# The packaged program: the tree's program but for its version text, the release number.
orvella_add_program(orvella_packaged_program "${PROJECT_VERSION}")
set_target_properties(orvella_packaged_program PROPERTIES OUTPUT_NAME ${PROJECT_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/package EXCLUDE_FROM_ALL ON)

if(WIN32)
    # One static executable beside its README and the notices, in one folder named like the zip.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # Statically linked: fmt and nlohmann-json (headers), zlib (libz-mingw-w64-dev), and the
    # compiler's runtime, whose threads library carries a notice of its own.
    set(_notices
        fmt /usr/share/doc/libfmt-dev/copyright
        nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
        zlib /usr/share/doc/libz-mingw-w64-dev/copyright
        mingw-w64-runtime /usr/share/doc/mingw-w64-x86-64-dev/copyright)
    set(_notices_destination licenses)
    install(TARGETS orvella_packaged_program RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(ORVELLA_PACKAGE_MAINTAINER "Orvella <support@orvella.com>"
        CACHE STRING "Maintainer field of the Debian package")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVELLA_PACKAGE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION admin)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Creates the two Orvella alert actions on a SolarWinds Orion server through its
Information Service (SWIS, REST over HTTPS) and assigns them to every alert
definition, so that every alert that fires or resets is forwarded to Orvella.
Commands: install, uninstall, status. Started from the desktop, it opens a
small installer window.]=])
    string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
    # The libraries come from dpkg-shlibdeps over the executable and the window module;
    # ca-certificates, the trust store server certificates are verified against, is no library.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS ca-certificates)
    # A purge removes the log that root's runs leave in /usr/bin. (The window module lies in a
    # folder of its own, which the dynamic linker's cache does not cover: no ldconfig call.)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # fmt, libcurl, zlib and the toolkit are shared libraries of their own Debian packages, which
    # carry their notices; compiled in are nlohmann-json and the installer page's files. Each: its
    # notice, its licence's name when the notice is no Debian copyright file ("-" otherwise), and
    # where its files come from in the build.
    set(_compiled_in
        nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright - "usr/include/nlohmann/*"
        jquery ${PROJECT_SOURCE_DIR}/node_modules/jquery/LICENSE.txt Expat
            "node_modules/jquery/*"
        materialize-css ${PROJECT_SOURCE_DIR}/node_modules/materialize-css/LICENSE Expat
            "node_modules/materialize-css/*"
        reset-css ${PROJECT_SOURCE_DIR}/node_modules/reset-css/license Unlicense
            "node_modules/reset-css/*")
    set(_notices "")
    set(_works ${_compiled_in})
    while(_works)
        list(POP_FRONT _works _work _file _license _pattern)
        list(APPEND _notices ${_work} ${_file})
    endwhile()
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(_doc_dir share/doc/${PROJECT_NAME})
    set(_notices_destination ${_doc_dir}/licenses)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${_doc_dir})
    install(TARGETS orvella_packaged_program RUNTIME DESTINATION bin)

    # The manual page, written from the packaged program's help texts and the README's tables of
    # variables, exit statuses and files.
    set(_man_page ${PROJECT_BINARY_DIR}/package/${PROJECT_NAME}.1)
    add_custom_command(OUTPUT ${_man_page}.gz
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:orvella_packaged_program>
            -DVERSION=${PROJECT_VERSION} -DSUMMARY=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
            -DDOCUMENT=${CPACK_PACKAGING_INSTALL_PREFIX}/${_doc_dir}/README.md -DOUTPUT=${_man_page}
            -DREADME=${PROJECT_SOURCE_DIR}/README.md -P ${CMAKE_CURRENT_LIST_DIR}/man-page.cmake
        COMMAND gzip -9nf ${_man_page}
        DEPENDS orvella_packaged_program ${CMAKE_CURRENT_LIST_DIR}/man-page.cmake
            ${PROJECT_SOURCE_DIR}/README.md
        COMMENT "Writing the manual page from the help texts"
        VERBATIM)
    install(FILES ${_man_page}.gz DESTINATION share/man/man1)
    list(APPEND _package_files ${_man_page}.gz)
endif()

while(_notices)
    list(POP_FRONT _notices _work _file)
    if(NOT EXISTS ${_file})
        message(FATAL_ERROR "The notice of ${_work} is missing: ${_file} (run scripts/setup.sh)")
    endif()
    configure_file(${_file} ${_notices_dir}/${_work}.txt COPYONLY)
    install(FILES ${_notices_dir}/${_work}.txt DESTINATION ${_notices_destination})
endwhile()

# Debian policy asks every package for a copyright file in its documentation folder; lintian
# reports one missing. The project's own terms are those package.json declares: none granted.
if(NOT WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.cmake)
    string(CONCAT _terms
        "No licence is granted: ${PROJECT_NAME} is ${CPACK_PACKAGE_VENDOR}'s own work, and its\n"
        "terms of use are those agreed with ${CPACK_PACKAGE_VENDOR}.")
    orvella_debian_copyright(${_notices_dir}/copyright UNLICENSED "${_terms}" ${_compiled_in})
    install(FILES ${_notices_dir}/copyright DESTINATION ${_doc_dir})
endif()

# Everything `cpack` packs (the window module is a dependency of the program), built by
# `cmake --build <tree> --target orvella_package` and not by a plain build, so that a test tree
# configured for packages builds no more than before.
add_custom_target(orvella_package DEPENDS orvella_packaged_program ${_package_files})

include(CPack)
