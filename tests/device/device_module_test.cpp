// The device layers are made from the device module the first time one is fetched, once,
// and a computer without the module gets no position fixes, no Bluetooth link and a
// scanner that says there is no camera.
#include "devices/camera_code_scanner.h"
#include "devices/device_layers.h"
#include "devices/qt_bluetooth_printer_link.h"
#include "devices/qt_geolocation.h"
#include "platform/device_module.h"
#include "platform/native_plugins.h"
#include "platform/platform_registry.h"
#include "support/test_environment.h"

#include <QtTest/QSignalSpy>

namespace {

// Checks when and how often the device module is loaded, by replacing its source with one that
// counts its calls or gives nothing. Registration only records how each layer is made; the first
// fetch loads the module and makes that one layer. The module source is shared by the whole
// process, so it is put back after each test.
class DeviceModuleTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        // Runs first, because it installs the scanner that the next line takes out.
        PlatformFixture::SetUp();
        PlatformRegistry::uninstall<CodeScanner>(); // the environment's scripted scanner
    }
    void TearDown() override
    {
        // The sources set by the tests refer to local counters that are gone by now, so the source
        // must be replaced before anything fetches a layer again.
        DeviceModule::setSource([] { return &linkedDeviceLayers(); });
        PlatformFixture::TearDown();
    }
};

TEST_F(DeviceModuleTest, TheModuleIsLoadedByTheFirstLayerFetchedAndOnlyOnce)
{
    int loads = 0;
    DeviceModule::setSource([&] {
        ++loads;
        return &linkedDeviceLayers();
    });
    registerNativePlugins();
    EXPECT_EQ(loads, 0) << "the registration loads nothing";
    // Installed means that a way to make the layer is recorded; made means that the object exists.
    EXPECT_TRUE(PlatformRegistry::isInstalled<Geolocation>());
    EXPECT_FALSE(PlatformRegistry::isMade<Geolocation>());
    EXPECT_FALSE(PlatformRegistry::isMade<CodeScanner>());
    EXPECT_FALSE(DeviceModule::isLoaded());

    // This fetch runs the maker, which needs the module and so loads it.
    Geolocation *geolocation = Geolocation::current();
    EXPECT_EQ(loads, 1);
    EXPECT_NE(dynamic_cast<QtGeolocation *>(geolocation), nullptr);
    EXPECT_TRUE(PlatformRegistry::isMade<Geolocation>());
    EXPECT_FALSE(PlatformRegistry::isMade<CodeScanner>()) << "each layer is made when it is fetched";

    EXPECT_NE(dynamic_cast<CameraCodeScanner *>(&CodeScanner::current()), nullptr);
    EXPECT_NE(dynamic_cast<QtBluetoothPrinterLink *>(PlatformRegistry::find<BluetoothPrinterLink>()), nullptr);
    EXPECT_EQ(Geolocation::current(), geolocation) << "a layer is made once";
    EXPECT_EQ(loads, 1) << "the module is loaded once";

    // A second registration keeps the layers made.
    registerNativePlugins();
    // The same address shows that the object in use was not replaced, so pointers to it stay
    // valid.
    EXPECT_EQ(Geolocation::current(), geolocation);
}

TEST_F(DeviceModuleTest, WithoutTheModuleTheLayersSayTheyAreMissing)
{
    // A null result stands for a computer without the module; registration itself still goes
    // through.
    DeviceModule::setSource([]() -> const DeviceLayerMakers * { return nullptr; });
    registerNativePlugins();
    EXPECT_EQ(Geolocation::current(), nullptr);
    EXPECT_EQ(PlatformRegistry::find<BluetoothPrinterLink>(), nullptr);
    // The slot counts as filled after registration and is cleared only when the fetch yields
    // nothing, so this check has to follow the fetches.
    EXPECT_FALSE(PlatformRegistry::isInstalled<Geolocation>()) << "an empty layer leaves its slot";

    // The scanner is fetched as a reference, so there has to be an object even without the module.
    // It answers as a scanner without a camera does.
    CodeScanner &scanner = CodeScanner::current();
    QSignalSpy unavailable(&scanner, &CodeScanner::cameraUnavailable);
    scanner.start();
    EXPECT_EQ(scanner.status(), CodeScanner::Status::noCamera);
    ASSERT_EQ(unavailable.count(), 1);
    EXPECT_EQ(unavailable.at(0).at(0).toString(), CodeScanner::noCameraMessage());
    EXPECT_FALSE(scanner.torchAvailable());
    EXPECT_THROW(runTask(scanner.takeStill()), CameraUnavailableError);
    EXPECT_THROW(scanner.decodeImageFile(QStringLiteral("/nowhere.png")), std::runtime_error);
}

TEST_F(DeviceModuleTest, AnInstalledLayerIsKeptAndAMakerMayFetchOtherLayers)
{
    // Installed before registration, which must then leave it alone. Its maker starts a second
    // fetch while the first is still under way, and the registry has to allow that.
    PlatformRegistry::installOnFirstUse<Geolocation>([]() -> std::unique_ptr<Geolocation> {
        // A maker that reads another layer, as a real one may read the clock.
        (void)PlatformRegistry::find<BluetoothPrinterLink>();
        return std::make_unique<QtGeolocation>([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    });
    int loads = 0;
    DeviceModule::setSource([&] {
        ++loads;
        return &linkedDeviceLayers();
    });
    registerNativePlugins();
    Geolocation *made = Geolocation::current();
    ASSERT_NE(made, nullptr);
    // False because this layer's source factory gives no position source.
    EXPECT_FALSE(runTask(made->isLocationServiceEnabled())) << "the layer installed first";
    EXPECT_EQ(loads, 1) << "its maker fetched the Bluetooth link from the module";
}

} // namespace
