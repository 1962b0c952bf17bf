# The profile reader and writer: any bytes as a profile file.
torv_fuzz(NAME profile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_fuzz.cpp ${TORV_PROFILE_SOURCES} SECONDS 30)
target_include_directories(profile_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
