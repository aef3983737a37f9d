# The layers of the program, lowest first. A file may include headers of its
# own layer and of the layers below it, never of one above. Both the build
# (one library per layer, see CMakeLists.txt) and the include check
# (CheckLayers.cmake) take the order and the mapping from here, so the two
# cannot drift apart.
#
#   platform   src/platform/
#   model      src/model/, the change watcher src/shell/watchit.* and the
#              project settings src/shell/settings.*
#   results    src/calc/ (result tables, variants, cubes, booking and
#              drill-down records, the progress object) without run/
#   structure  src/structure/
#   finance    src/finance/
#   balance    src/balance/ (may use finance, not the other way round)
#   run        src/calc/run/ (report registry, whole-model run, key figures)
#   output     src/output/
#   shell      src/shell/ (project open and save)
#   <core>_ui  the windows and dialogs in the ui/ folders, one layer per
#              core layer and in the same order: platform_ui (src/platform/ui/:
#              the dialog base, the shared controls) < model_ui < results_ui
#              (src/calc/ui/) < structure_ui < finance_ui < balance_ui <
#              run_ui (src/calc/run/ui/) < output_ui < shell_ui. Every one of
#              them sits above the whole core.
#   app        src/app/ (the program block and the main window) and
#              src/companions/
set(TVR_CORE_LAYERS platform model results structure finance balance run output shell)
list(TRANSFORM TVR_CORE_LAYERS APPEND _ui OUTPUT_VARIABLE TVR_UI_LAYERS)
set(TVR_LAYERS ${TVR_CORE_LAYERS} ${TVR_UI_LAYERS} app)

# Qt modules that draw or show windows; core files include none of them.
set(TVR_UI_QT_MODULES QtGui QtWidgets QtPrintSupport QtSvg QtSvgWidgets QtOpenGL QtOpenGLWidgets)

# tvr_layer_of(<path relative to src/> <out-var>)
# Sets <out-var> to the layer of the file, or to "" when the path lies in no
# layer (a file directly in src/ or in a folder nobody has placed yet).
function(tvr_layer_of rel out)
  set(layer "")
  if(rel MATCHES "^(app|companions)/")
    set(layer app)
  elseif(rel MATCHES "^([^/]+/(.+/)?)ui/")
    tvr_core_layer_of("${CMAKE_MATCH_1}" core)
    if(NOT core STREQUAL "")
      set(layer ${core}_ui)
    endif()
  else()
    tvr_core_layer_of("${rel}" layer)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# tvr_core_layer_of(<path relative to src/> <out-var>): the core layer of a
# path outside every ui/ folder, or "".
function(tvr_core_layer_of rel out)
  set(layer "")
  if(rel MATCHES "^shell/(watchit|settings)\\.[^/]+$")
    # The change watcher and the project settings serve the model from below,
    # though they keep the shell's folder and namespace.
    set(layer model)
  elseif(rel MATCHES "^calc/run/")
    set(layer run)
  elseif(rel MATCHES "^calc/")
    set(layer results)
  elseif(rel MATCHES "^(platform|model|structure|finance|balance|output|shell)/")
    set(layer ${CMAKE_MATCH_1})
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# tvr_layer_rank(<layer> <out-var>): position of the layer, 0 for platform.
function(tvr_layer_rank layer out)
  list(FIND TVR_LAYERS "${layer}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()
