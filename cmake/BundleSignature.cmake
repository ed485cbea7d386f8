# Signs the built Kavoro.app after every build, so the app can check an update's signature
# against its own. Development builds make a throw-away key in the build tree on first use;
# a release build signs with the key given as KAVORO_BUNDLE_SIGNING_KEY and never makes one.
set(KAVORO_BUNDLE_SIGNING_KEY "${CMAKE_BINARY_DIR}/dev-bundle-signing-key.pem" CACHE FILEPATH
    "Ed25519 private key (PEM) that signs Kavoro.app")
if(TARGET Kavoro)
  if(KAVORO_RELEASE)
    set(KAVORO_GENERATE_KEY "")
  else()
    set(KAVORO_GENERATE_KEY "--generate-key")
  endif()
  add_custom_target(kavoro_bundle_signature ALL
    COMMAND sign-bundle --key ${KAVORO_BUNDLE_SIGNING_KEY} ${KAVORO_GENERATE_KEY} ${CMAKE_BINARY_DIR}/Kavoro.app
    DEPENDS Kavoro kavoro_webengine sign-bundle
    COMMENT "Signing Kavoro.app"
    VERBATIM)
endif()
