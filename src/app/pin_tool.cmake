# Build step: writes the build configuration header with the digest of the download tool
# exactly as it ships (TOOL), unless an explicit DIGEST was configured, and the version
# (VANTORIX_VERSION).
# configure_file rewrites the header only when its text changes, so an unchanged tool
# recompiles nothing.
if(DIGEST)
  set(VANTORIX_EXPECTED_SHA256 ${DIGEST})
else()
  file(SHA256 ${TOOL} VANTORIX_EXPECTED_SHA256)
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
