# VaskelDependencies.cmake: every outside library the engine links, listed once. Three readers
# define vaskel_dependency() and then include this file:
#   - the build (CMakeLists.txt) finds each library and links it to its engine library;
#   - the installed CMake package (VaskelConfig.cmake) finds each again for Vaskel::vaskel;
#   - the pkg-config file (vaskel.pc) is written from the PKG_CONFIG names and flags.
# A library that joins the engine gets one line here and nowhere else:
#
#   vaskel_dependency(<vaskel | vaskel_platform> <imported target, or a plain library name>
#                     PKG_CONFIG <pkg-config module, or linker flags when it has none>
#                     [FIND <CMake package> | PKG_CHECK <prefix>])
#
# FIND: find_package(<package>) provides the target. PKG_CHECK: pkg_check_modules(<prefix>
# IMPORTED_TARGET <module>) provides PkgConfig::<prefix>, for example
#   vaskel_dependency(vaskel_platform PkgConfig::FREETYPE PKG_CONFIG freetype2 PKG_CHECK FREETYPE)
# Neither: the name is linked as it is.

# The platform layer: the window, display, input and clocks over SDL2; threads; dlopen.
vaskel_dependency(vaskel_platform SDL2::SDL2 PKG_CONFIG sdl2 FIND SDL2)
vaskel_dependency(vaskel_platform Threads::Threads PKG_CONFIG -pthread FIND Threads)
vaskel_dependency(vaskel_platform dl PKG_CONFIG -ldl)
# Fonts: FreeType and fontconfig, and HarfBuzz for the vertical forms of vertical text, seen
# only by engine/platform/font/.
vaskel_dependency(vaskel_platform PkgConfig::FREETYPE PKG_CONFIG freetype2 PKG_CHECK FREETYPE)
vaskel_dependency(vaskel_platform PkgConfig::FONTCONFIG PKG_CONFIG fontconfig PKG_CHECK FONTCONFIG)
vaskel_dependency(vaskel_platform PkgConfig::HARFBUZZ PKG_CONFIG harfbuzz PKG_CHECK HARFBUZZ)
# HTTPS: OpenSSL's TLS, seen only by engine/platform/net/.
vaskel_dependency(vaskel_platform OpenSSL::SSL PKG_CONFIG openssl FIND OpenSSL)
# Sound: FluidSynth plays MIDI music (platform only).
vaskel_dependency(vaskel_platform PkgConfig::FLUIDSYNTH PKG_CONFIG fluidsynth PKG_CHECK FLUIDSYNTH)
# ALSA, only to keep its error reports (SDL's ALSA driver on a machine without a sound card) off
# stderr (platform only).
vaskel_dependency(vaskel_platform PkgConfig::ALSA PKG_CONFIG alsa PKG_CHECK ALSA)

# The 3D device: OpenGL functions through libepoxy, seen only by engine/platform/gl/.
vaskel_dependency(vaskel_platform PkgConfig::EPOXY PKG_CONFIG epoxy PKG_CHECK EPOXY)

# The engine: the picture loaders' and the PNG writer's own libraries; its worker threads.
vaskel_dependency(vaskel PNG::PNG PKG_CONFIG libpng FIND PNG)
vaskel_dependency(vaskel JPEG::JPEG PKG_CONFIG libjpeg FIND JPEG)
# The sound decoders' own libraries, called from engine/sound/.
vaskel_dependency(vaskel PkgConfig::SNDFILE PKG_CONFIG sndfile PKG_CHECK SNDFILE)
vaskel_dependency(vaskel PkgConfig::VORBISFILE PKG_CONFIG vorbisfile PKG_CHECK VORBISFILE)
vaskel_dependency(vaskel Threads::Threads PKG_CONFIG -pthread FIND Threads)
# Movies: FFmpeg demuxes, decodes, converts pixels and resamples sound, seen only by
# engine/platform/media/. Left out when VASKEL_MOVIES is OFF.
if(VASKEL_MOVIES)
  vaskel_dependency(vaskel_platform PkgConfig::AVFORMAT PKG_CONFIG libavformat PKG_CHECK AVFORMAT)
  vaskel_dependency(vaskel_platform PkgConfig::AVCODEC PKG_CONFIG libavcodec PKG_CHECK AVCODEC)
  vaskel_dependency(vaskel_platform PkgConfig::SWSCALE PKG_CONFIG libswscale PKG_CHECK SWSCALE)
  vaskel_dependency(vaskel_platform PkgConfig::SWRESAMPLE PKG_CONFIG libswresample PKG_CHECK SWRESAMPLE)
  vaskel_dependency(vaskel_platform PkgConfig::AVUTIL PKG_CONFIG libavutil PKG_CHECK AVUTIL)
endif()
