import QtQuick

Item {
    property int value: "this is not a number
}
