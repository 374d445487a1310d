# The Debian package, made by CPack: `cpack -G DEB` in a build folder, or
# scripts/package.sh. It holds what the install rules install (the program,
# orvo-convert, the menu entry, the icons and the user guide) below /usr, with
# the copyright file and changelog that Debian asks of every package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT "Quillon <orvo@quillon.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts audio files into samples for a hardware sample player")
# CPack puts the summary on the first line.
set(CPACK_PACKAGE_DESCRIPTION "A small desktop program that prepares audio samples for a hardware sample
player. Audio files or folders dropped onto its window each get an output
name of at most 8 characters, and Convert writes them into a chosen folder
as 44100 Hz, 16-bit PCM WAV files with the input's channels.
.
It reads WAV, BWF, AIFF, FLAC, Ogg Vorbis, MP3 and Windows Media audio. The
command orvo-convert converts in the same way from a terminal or a script.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies computed from the binaries' own links (dpkg-shlibdeps), after
# the X libraries that the framework opens itself at run time (dlopen), which
# no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's libraries too, which the engine loads when a file first needs them:
# the packages of the major versions built against (libavcodec59, ...).
set(ORVO_FFMPEG_PACKAGES "")
foreach(library libavformat libavcodec libavutil libswresample)
    string(REGEX MATCH "^[0-9]+" major "${ORVO_FFMPEG_${library}_VERSION}")
    if(major STREQUAL "")
        message(FATAL_ERROR "no version of ${library} from pkg-config")
    endif()
    string(APPEND ORVO_FFMPEG_PACKAGES ", ${library}${major}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1${ORVO_FFMPEG_PACKAGES}")
# The desktop's folder chooser; fonts for file names in CJK scripts, in
# Devanagari and the other Indic scripts, and for emoji, and the Helvetica
# substitute that the window's layout is made for; xdg-open, which opens the
# user guide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, fonts-wqy-microhei, fonts-noto-core | fonts-indic, fonts-symbola, fonts-urw-base35, xdg-utils")

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    # -n: no name or time stamp, so the same changelog gives the same bytes
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
add_custom_target(orvo_package_files ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_dependencies(OrvoFileConversionUtility orvo_package_files)   # built with the program, installed with it
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${ORVO_DOC_DIR})

include(CPack)
