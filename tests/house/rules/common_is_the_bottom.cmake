# services/common holds the bottom helpers every service may use: it includes no other
# service folder, no record and not the services record above them all.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "#include \"(models|features|services/(net|session|engine|downloads|library|workspace)/|services/studio_services)"
             IN src/app/services/common
             WHY "services/common includes only itself and Qt")
