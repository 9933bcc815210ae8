# Views move to a new state with AnimatedValue and loop (pulses, spinners) with
# LoopingValue. The theme transition keeps its own fade: the theme lies below the views'
# helpers and draws its covers itself.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "QVariantAnimation|QPropertyAnimation|QTimeLine|setLoopCount" IN src
             EXCEPT src/app/widgets/common/animated_value.h src/app/widgets/common/animated_value.cpp
                    src/app/widgets/common/looping_value.h src/app/widgets/common/looping_value.cpp
                    src/app/theme/theme_transition.h src/app/theme/theme_transition.cpp
             WHY "animate a state change with AnimatedValue, a loop with LoopingValue")
