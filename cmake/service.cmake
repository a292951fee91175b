# The hosted service: its domain, whose sub-domains count as the site, and the web app's address.
set(QT_SERVICE_DOMAIN "quenlore.example" CACHE STRING "Domain of the hosted service (lower case, no scheme, port or trailing dot)")
set(QT_SERVICE_ADDRESS "https://app.quenlore.example/" CACHE STRING "Address of the hosted web app")

if(NOT QT_SERVICE_DOMAIN MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
  message(FATAL_ERROR "QT_SERVICE_DOMAIN must be a lower-case host name without a trailing dot: '${QT_SERVICE_DOMAIN}'")
endif()
if(NOT QT_SERVICE_ADDRESS MATCHES "^https://[^/]+/$")
  message(FATAL_ERROR "QT_SERVICE_ADDRESS must be an https address whose path is '/': '${QT_SERVICE_ADDRESS}'")
endif()

add_compile_definitions(
  QT_SERVICE_DOMAIN="${QT_SERVICE_DOMAIN}"
  QT_SERVICE_ADDRESS="${QT_SERVICE_ADDRESS}")
