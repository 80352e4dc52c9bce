# Debian packages through CPack: the install rules above are the packages'
# contents, so nothing is listed twice, and the version comes from project().
#   sampleconv  the converter, its man page and completions (no Qt)
#   sample      both dialog editions and what the desktop needs to offer them
# Each install rule names its component. A package also carries its
# copyright, changelog and lintian overrides, installed only when a package
# is built (EXCLUDE_FROM_ALL), and its man pages compressed (PackagePreBuild).
set(SAMPLE_MAINTAINER "sample developers <sample@example.org>")
set(SAMPLE_DEBIAN ${CMAKE_SOURCE_DIR}/data/debian)
set(SAMPLE_PACKAGES sampleconv)
if(TARGET sample_en)
  list(APPEND SAMPLE_PACKAGES sample)
endif()

# The changelog's entry is the release the metainfo announces for this version.
file(READ ${CMAKE_SOURCE_DIR}/data/${SAMPLE_APP_ID}.metainfo.xml SAMPLE_METAINFO)
string(REPLACE "." "\\." SAMPLE_VERSION_RE ${PROJECT_VERSION})
if(NOT SAMPLE_METAINFO MATCHES "<release version=\"${SAMPLE_VERSION_RE}\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "the metainfo announces no release ${PROJECT_VERSION}")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 12:00"
  OUTPUT_VARIABLE SAMPLE_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(SAMPLE_DEBIAN_BUILD ${CMAKE_BINARY_DIR}/debian)
configure_file(${SAMPLE_DEBIAN}/changelog.in ${SAMPLE_DEBIAN_BUILD}/changelog @ONLY)
find_program(SAMPLE_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${SAMPLE_DEBIAN_BUILD}/changelog.gz
  COMMAND ${SAMPLE_GZIP} -9nf -k ${SAMPLE_DEBIAN_BUILD}/changelog
  DEPENDS ${SAMPLE_DEBIAN_BUILD}/changelog COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${SAMPLE_DEBIAN_BUILD}/changelog.gz)

foreach(pkg IN LISTS SAMPLE_PACKAGES)
  install(FILES ${SAMPLE_DEBIAN}/copyright ${SAMPLE_DEBIAN_BUILD}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg} COMPONENT ${pkg} EXCLUDE_FROM_ALL)
  # The converter's override is for its static link.
  if(EXISTS ${SAMPLE_DEBIAN}/${pkg}.lintian-overrides AND (SAMPLECONV_STATIC OR NOT pkg STREQUAL sampleconv))
    install(FILES ${SAMPLE_DEBIAN}/${pkg}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${pkg} COMPONENT ${pkg} EXCLUDE_FROM_ALL)
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SAMPLE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${SAMPLE_PACKAGES})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SAMPLE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/sample/)
# The dependencies are what dpkg-shlibdeps finds the programs linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_SAMPLECONV_PACKAGE_NAME sampleconv)
set(CPACK_DEBIAN_SAMPLE_PACKAGE_NAME sample)
# The dialog program runs without the converter, which a desktop may want
# beside it.
set(CPACK_DEBIAN_SAMPLE_PACKAGE_SUGGESTS sampleconv)
# --quality opens libsoxr when it runs: no link shows it to dpkg-shlibdeps.
set(CPACK_DEBIAN_SAMPLECONV_PACKAGE_RECOMMENDS libsoxr0)
set(CPACK_COMPONENT_SAMPLECONV_DESCRIPTION
"command-line converter of sound sample files
sampleconv converts sound sample files between the file types AIFF,
AIFF-Cubase, AVR, DVSM, FORTUNE, HSN, SND, WAVE and headerless raw data, and
between their sample formats, one file or a whole library at a time. On the
way it can maximise the volume, fade in and out, convert the sample rate and
low-pass filter the sound; an export appears only when it was written
completely.
.
This package holds the converter, its manual page and its bash and zsh
completion. It needs no graphical libraries.")
set(CPACK_COMPONENT_SAMPLE_DESCRIPTION
"dialog program converting sound sample files
Sonarel converts sound sample files between the file types AIFF,
AIFF-Cubase, AVR, DVSM, FORTUNE, HSN, SND, WAVE and headerless raw data, and
between their sample formats, in a dialog: import a file, choose the export
type, format and modifications, and export it.
.
This package holds the English and the German edition with their online
help, their menu entries, icons, file types and AppStream metadata. The
command-line converter is in the package sampleconv.")
# Strips the programs (every one, also those installed under another name)
# and compresses the man pages in the packages' staging trees.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagePreBuild.cmake)
set(CPACK_SAMPLE_STRIP ${CMAKE_STRIP})
set(CPACK_SAMPLE_GZIP ${SAMPLE_GZIP})
include(CPack)
