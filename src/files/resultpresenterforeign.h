// ResultPresenter as the QML singleton ResultPresenter: one per engine, so that the application
// root that shows its outcomes and the screens that hand them over share it.
#pragma once

#include "resultpresenter.h"

#include <QtQml/qqml.h>

struct ResultPresenterForeign
{
    Q_GADGET
    QML_FOREIGN(ResultPresenter)
    QML_NAMED_ELEMENT(ResultPresenter)
    QML_SINGLETON
};
