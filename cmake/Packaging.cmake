# The Debian package (`make package`): the install rules plus the files Debian and software
# centres expect, packed by CPack's DEB generator.
include(GNUInstallDirs)
set(TMR_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(TMR_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TMR_PACKAGING_OUT})

# The changelog and the AppStream releases are written by hand at each release; a version bump
# without its entries stops here rather than shipping a package that describes another version.
file(STRINGS ${TMR_PACKAGING}/changelog changelog_head LIMIT_COUNT 1)
file(READ ${TMR_PACKAGING}/jp.tamarino.Tamarino.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" _ "${metainfo}")
set(metainfo_version "${CMAKE_MATCH_1}")
if(NOT changelog_head MATCHES "^tamarino \\(${PROJECT_VERSION}\\) " OR
   NOT metainfo_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog and the <releases> of packaging/"
          "jp.tamarino.Tamarino.metainfo.xml need an entry for ${PROJECT_VERSION} at the top")
endif()

# Debian wants these compressed at maximum and without a time stamp (gzip -9n).
foreach(file changelog tamarino.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TMR_PACKAGING}/${file})
  execute_process(COMMAND gzip -9nc INPUT_FILE ${TMR_PACKAGING}/${file}
                  OUTPUT_FILE ${TMR_PACKAGING_OUT}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(FILES ${TMR_PACKAGING}/jp.tamarino.Tamarino.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TMR_PACKAGING_OUT}/tamarino.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TMR_PACKAGING}/copyright ${TMR_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tamarino)

set(TMR_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where `cpack` puts the package")
set(CPACK_GENERATOR DEB)
set(CPACK_OUTPUT_FILE_PREFIX ${TMR_PACKAGE_DIR})
set(CPACK_PACKAGE_NAME tamarino)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "side-income ledger and tax-return guide for salaried workers in Japan")
set(CPACK_PACKAGE_DESCRIPTION [[
Tamarino (タマリノ) keeps the ledger of a side income for salaried people in
Japan, with its expenses. For each tax year it judges whether an income-tax
return, a resident-tax declaration and a consumption-tax return are needed
and by when, lists the year's procedures, compares the ways of filing with a
tax estimate, and produces the figures, journal and CSV files to copy into
the return.

The app is in Japanese. All data stays on the computer.]])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tamarino developers <dev@tamarino.jp>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every text is Japanese, which a system set up in another language may lack a font for; links
# open through xdg-open where the desktop has no handler of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
