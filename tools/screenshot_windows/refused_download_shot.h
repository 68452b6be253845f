// The start-up download refusing a show data file from the web service that does not
// read: its end message, as the operator sees it.
#pragma once

#include <QDir>

#include "damaged_show_shots.h"

// The demo show served by the local fake web service (tools/test's), whose show data
// file there is 1,234 bytes of "x": the "Error" dialog at the end of the download
// ("download_refused_show_data.png"). False without the fake service.
bool SaveRefusedShowDataMessage(const QDir& folder, const SaveFunction& save);
