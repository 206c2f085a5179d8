#include "qmkinstallplugin/PluginFactory.h"

#include "qmkinstallplugin/qmkinstallplugin.h"

#include <boost/make_shared.hpp>

boost::shared_ptr<FB::PluginCore> PluginFactory::newPluginCore(const std::string&) {
    return boost::make_shared<qmkinstallplugin>();
}

void PluginFactory::initProcessWide() { qmkinstallplugin::initProcess(); }

void PluginFactory::deinitProcessWide() { qmkinstallplugin::finishProcess(); }

boost::shared_ptr<FB::FactoryBase> getPluginFactory() {
    // Made once, thread-safely; a construction that throws leaves it unmade
    // for the next call to try again. Released when the library goes.
    static const boost::shared_ptr<FB::FactoryBase> factory = boost::make_shared<PluginFactory>();
    return factory;
}
