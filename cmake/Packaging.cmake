# What `cmake --install` puts where, and the Debian package CPack builds
# from it (`cpack -G DEB` in the build directory).
include(GNUInstallDirs)

install(TARGETS quillbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages are installed compressed, as Debian keeps them; -n leaves the
# name and time out, so that the same page gives the same bytes.
find_program(QUILLBOX_GZIP gzip REQUIRED)
set(QUILLBOX_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/quillbox.1.gz)
add_custom_command(
  OUTPUT ${QUILLBOX_MAN_PAGE}
  COMMAND ${QUILLBOX_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/quillbox.1 > ${QUILLBOX_MAN_PAGE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/quillbox.1
  COMMENT "Compressing the man page")
add_custom_target(quillbox_man_page ALL DEPENDS ${QUILLBOX_MAN_PAGE})
install(FILES ${QUILLBOX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample scripts; the volumes and work folders they make are not part
# of the sources.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS
        PATTERN volumes EXCLUDE PATTERN work EXCLUDE)

set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode disk cataloguer for the terminal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "QUILLBOX reads the directory trees of diskettes, disk copies and drives into\n"
       "index files, one 128-byte record per file with a description you type, and\n"
       "lets you search, browse, describe, list and print the catalogue.")
set(CPACK_PACKAGE_CONTACT "QUILLBOX maintainers <maintainers@quillbox.invalid>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillbox)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links (the C and C++ run-times,
# ncursesw, libcrypto, zlib, expat) become the package's dependencies, with the versions
# dpkg-shlibdeps (dpkg-dev) finds for them. The Sleuth Kit is loaded only
# when an image is read, so its package is named here: libtsk.so.19 comes
# in libtsk19.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX REPLACE "^libtsk\\.so\\.([0-9]+)$" "libtsk\\1" tsk_package "${QUILLBOX_TSK_SONAME}")
# libdsk and libcdio are loaded the same way: libdsk.so.4 comes in libdsk4,
# libcdio.so.19 in libcdio19.
string(REGEX REPLACE "^libdsk\\.so\\.([0-9]+)$" "libdsk\\1" dsk_package "${QUILLBOX_DSK_SONAME}")
string(REGEX REPLACE "^libcdio\\.so\\.([0-9]+)$" "libcdio\\1" cdio_package "${QUILLBOX_CDIO_SONAME}")
# libarchive too, when the first archive is read: libarchive.so.13 comes in
# libarchive13.
string(REGEX REPLACE "^libarchive\\.so\\.([0-9]+)$" "libarchive\\1" archive_package
       "${QUILLBOX_ARCHIVE_SONAME}")
# libcrypto too, when the first file is hashed: libcrypto.so.3 comes in
# libssl3.
string(REGEX REPLACE "^libcrypto\\.so\\.([0-9]+)$" "libssl\\1" crypto_package
       "${QUILLBOX_CRYPTO_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${tsk_package}, ${dsk_package}, ${cdio_package}, ${archive_package}, ${crypto_package}")
# lp is the printer where QUILLBOX_PRINTER is not set.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_GENERATOR DEB)
include(CPack)
