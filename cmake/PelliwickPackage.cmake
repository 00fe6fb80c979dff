# cpack -G DEB in the build folder makes pelliwick_<version>_<arch>.deb: both executables and the
# desktop integration in one package, installed under /usr. The libraries it needs are found by
# dpkg-shlibdeps; the Qt platform plugins are loaded at run time, so they are named by hand.
set(PELLIWICK_PACKAGE_MAINTAINER "Ostrevan" CACHE STRING "The Maintainer field of the package")

set(CPACK_PACKAGE_NAME pelliwick)
set(CPACK_PACKAGE_VENDOR Ostrevan)
set(CPACK_PACKAGE_CONTACT ${PELLIWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Numbered backups of a Thunderbird mail profile")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelliwick copies the whole Thunderbird profile into a numbered backup folder. A backup is\
 written into a .partial folder and renamed only when it is complete and on the disk; an\
 interrupted backup is resumed, an existing backup is never overwritten, and every file that\
 could not be copied is reported. pelliwick-backup makes the same backup from the command line\
 or from the included systemd user timer.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PELLIWICK_HOME_PAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
