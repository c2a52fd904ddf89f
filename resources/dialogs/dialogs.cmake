# The dialogs' GtkBuilder descriptions, among the program's own resources as type
# "GTKUI" under their dialog ids.
orvessa_add_own_resource(ID 106 TYPE GTKUI FILE ${CMAKE_CURRENT_LIST_DIR}/settings.ui)
orvessa_add_own_resource(ID 200 TYPE GTKUI FILE ${CMAKE_CURRENT_LIST_DIR}/display.ui)
orvessa_add_own_resource(ID 201 TYPE GTKUI FILE ${CMAKE_CURRENT_LIST_DIR}/display_multi.ui)
orvessa_add_own_resource(ID 2214 TYPE GTKUI FILE ${CMAKE_CURRENT_LIST_DIR}/sound.ui)
