# The engine address is one object (EngineAddress) reached through the services record or
# handed to its users; no process-wide statics of the engine client stand beside it.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "ApiService::(baseUrl|localUrl|cloudUrl|mockMode|localFallbackUrls)"
             IN src tests bench
             WHY "the engine address is read and set through EngineAddress (StudioServices::engineAddress())")
house_forbid(PATTERN "static inline [^=(]*(baseUrl|localUrl|cloudUrl|mockMode|localFallbackUrls)[ ;=]"
             IN src
             WHY "the engine address lives in one EngineAddress object, not in static members")
house_forbid(PATTERN "EngineAddress::instance\\(\\)"
             IN src tests bench
             WHY "the studio's engine address is reached through the services record (StudioServices::engineAddress())")
