# The skin images: drawn by our own tool (SkinArt.cpp) and committed in resources/images,
# where the binary-data glob of the top-level CMakeLists.txt embeds them. After changing the
# artwork, rebuild them with:  cmake --build <build folder> --target veltmore_skin_images

add_executable(veltmore_make_skin_images
    ${CMAKE_CURRENT_LIST_DIR}/make_skin_images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinArt.cpp)
target_include_directories(veltmore_make_skin_images PRIVATE
    $<TARGET_PROPERTY:Veltmore,INCLUDE_DIRECTORIES>
    ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(veltmore_make_skin_images PRIVATE Veltmore)

add_custom_target(veltmore_skin_images
    COMMAND veltmore_make_skin_images ${CMAKE_SOURCE_DIR}/resources/images
    DEPENDS veltmore_make_skin_images
    COMMENT "Redrawing the skin images in resources/images"
    VERBATIM)
