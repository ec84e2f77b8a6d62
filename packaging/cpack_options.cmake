# Read by cpack when it packs. Debian packages from the one source each have a summary of
# their own, the first line of CPACK_DEBIAN_<COMPONENT>_DESCRIPTION; CPack would put the
# project's summary before it, so that the logger's package would call itself the desktop
# program.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
