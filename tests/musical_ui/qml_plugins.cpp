// Links the QML modules of the program into a test that loads its documents.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)
