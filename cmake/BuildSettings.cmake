# Settings of the build, compiled into BuildSettings. Development builds point at the local
# dev service and may be overridden by environment variables of the same names; a release
# build (-DKAVORO_RELEASE=ON) ignores the environment.
option(KAVORO_RELEASE "Release build: ignore environment overrides of the build settings" OFF)

set(KAVORO_DEV_ORIGIN "http://127.0.0.1:18480")
set(KAVORO_ACCOUNT_ORIGIN "${KAVORO_DEV_ORIGIN}" CACHE STRING "Account service origin (scheme and host)")
set(KAVORO_LOGIN_ORIGIN "${KAVORO_DEV_ORIGIN}" CACHE STRING "Web login origin")
set(KAVORO_ACCOUNT_DOMAINS "127.0.0.1;localhost" CACHE STRING "The account service's two domain names")
set(KAVORO_VENDOR_WEBSITE "${KAVORO_DEV_ORIGIN}" CACHE STRING "Vendor's web site origin")
set(KAVORO_SOURCE_HOST "https://github.com" CACHE STRING "Source-code host origin")
set(KAVORO_QQ_PLATFORM_ORIGIN "${KAVORO_DEV_ORIGIN}" CACHE STRING "QQ open platform origin")
set(KAVORO_UPDATE_ORIGIN "${KAVORO_DEV_ORIGIN}" CACHE STRING "Update service origin")
set(KAVORO_PRODUCT_KEY "053bc5735e5548f9edbddeaf0ca3f958" CACHE STRING "Update service product key (32 lower-case hex digits)")
set(KAVORO_SIGNING_SECRET "41fbdcbee25c84abf569668e186759848bd9fea8adc34cc3fdd7dc2443b93740" CACHE STRING "Update request signing secret (64 lower-case hex digits; never logged)")
mark_as_advanced(KAVORO_SIGNING_SECRET)

if(KAVORO_RELEASE)
  set(KAVORO_RELEASE_VALUE true)
else()
  set(KAVORO_RELEASE_VALUE false)
endif()
