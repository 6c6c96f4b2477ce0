# The navigator facade, navigator state over StackView, keys, overlay layers
# and modal routes.
target_sources(brevant_client PRIVATE
    core/navigation/route_completion.cpp core/navigation/route_completion.h
    core/navigation/navigator_key.cpp core/navigation/navigator_key.h
    core/navigation/overlay_key.cpp core/navigation/overlay_key.h
    core/navigation/overlay_layer.cpp core/navigation/overlay_layer.h
    core/navigation/navigator_state.cpp core/navigation/navigator_state.h
    core/navigation/modal_route.cpp core/navigation/modal_route.h
    core/navigation/modal_route_attached.cpp core/navigation/modal_route_attached.h
    core/navigation/navigator_keys.cpp core/navigation/navigator_keys.h
    core/navigation/custom_navigator.cpp core/navigation/custom_navigator.h
    core/navigation/custom_navigator_qml.cpp core/navigation/custom_navigator_qml.h
    core/navigation/navigator_route.cpp core/navigation/navigator_route.h
)
list(APPEND brevant_qml_files
    core/navigation/AppNavigator.qml
    core/navigation/CallOverlayDialog.qml
)
# Replacing the root navigator's whole stack.
target_sources(brevant_client PRIVATE
    core/navigation/root_stack.cpp core/navigation/root_stack.h
)
