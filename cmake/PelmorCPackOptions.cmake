# Read by cpack for each generator: the .deb installs under /usr, the .tar.gz holds the
# install tree itself (bin/, lib/, ...) to be unpacked anywhere.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
