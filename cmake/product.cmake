# The product's identity as the build and the packages use it. The version and build number are set
# at the top of the build; the application id and the title are read from the header the program's code
# reads them from.
set(QT_VERSION_TEXT "${PROJECT_VERSION}+${QT_BUILD_NUMBER}")
set(QT_FILE_VERSION "${PROJECT_VERSION}.${QT_BUILD_NUMBER}")

file(STRINGS ${PROJECT_SOURCE_DIR}/protocol/include/protocol/product.h id_line REGEX "kApplicationId\\[\\] = \"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QT_APP_ID "${id_line}")
if(NOT QT_APP_ID MATCHES "^[a-z]+\\.[a-z]+\\.[A-Za-z]+$")
  message(FATAL_ERROR "protocol/product.h: no reverse-DNS kApplicationId found")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/protocol/include/protocol/product.h title_line REGEX "kProductTitle\\[\\] = \"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QT_PRODUCT_TITLE "${title_line}")
if(NOT QT_PRODUCT_TITLE)
  message(FATAL_ERROR "protocol/product.h: no kProductTitle found")
endif()
