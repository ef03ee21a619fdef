#!/usr/bin/python3
"""A mock BlueZ for Gattlink's tests, on a private bus of its own.

Starts a private dbus-daemon (never the system bus) and python-dbusmock's
bluez5 template on it, adds the adapter hci0 and prints "ready ADDRESS".
Then reads one command a line from standard input and answers one line
("ok ..." or "error ..."). End of input stops the mock and its bus.

  device ADDR NAME...      add a device (unpaired, not connected)
  gatt ADDR [FLAGS] [MTU]  add the cooler's GATT service with the notify and
                           write characteristics; FLAGS of the write one, comma
                           separated (default write-without-response,write)
  connect ADDR | disconnect ADDR
  rename ADDR NAME...
  notify ADDR HEX          a notification of the notify characteristic
  writes ADDR              the values written so far: HEX/TYPE ...
  startnotify ADDR         how many times notifications were enabled
  remove ADDR              the adapter forgets the device
  power on|off             the adapter's radio
"""
import atexit
import os
import signal
import subprocess
import sys

import dbus
import dbusmock

SERVICE = '0000ae30-0000-1000-8000-00805f9b34fb'
NOTIFY = '0000ae04-0000-1000-8000-00805f9b34fb'
WRITE = '0000ae10-0000-1000-8000-00805f9b34fb'
CHAR_IFACE = 'org.bluez.GattCharacteristic1'
SERVICE_IFACE = 'org.bluez.GattService1'
DEVICE_IFACE = 'org.bluez.Device1'
ADAPTER = '/org/bluez/hci0'


def mock(bus, path):
    return dbus.Interface(bus.get_object('org.bluez', path), dbusmock.MOCK_IFACE)


def device_path(addr):
    return ADAPTER + '/dev_' + addr.replace(':', '_').upper()


def main():
    dbusmock.DBusTestCase.start_system_bus()
    # The bus daemon forks away: stop it however this script ends.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    atexit.register(dbusmock.DBusTestCase.stop_dbus, dbusmock.DBusTestCase.system_bus_pid)
    server = dbusmock.DBusTestCase.spawn_server_template('bluez5', {}, stdout=subprocess.DEVNULL)[0]
    atexit.register(server.terminate)
    bus = dbusmock.DBusTestCase.get_dbus(system_bus=True)
    bluez = dbus.Interface(bus.get_object('org.bluez', '/'), 'org.bluez.Mock')
    bluez.AddAdapter('hci0', 'kg-test')
    root = mock(bus, '/')
    print('ready ' + os.environ['DBUS_SYSTEM_BUS_ADDRESS'], flush=True)

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd, args = words[0], words[1:]
        try:
            reply = 'ok'
            if cmd == 'device':
                reply = 'ok ' + bluez.AddDevice('hci0', args[0], ' '.join(args[1:]))
            elif cmd == 'gatt':
                dev = device_path(args[0])
                flags = args[1].split(',') if len(args) > 1 else ['write-without-response', 'write']
                mtu = int(args[2]) if len(args) > 2 else 247
                svc = dev + '/service0010'
                root.AddObject(svc, SERVICE_IFACE, {
                    'UUID': dbus.String(SERVICE), 'Device': dbus.ObjectPath(dev),
                    'Primary': dbus.Boolean(True)}, [])
                chars = [(svc + '/char0011', NOTIFY, ['notify']), (svc + '/char0013', WRITE, flags)]
                for path, uuid, fl in chars:
                    root.AddObject(path, CHAR_IFACE, {
                        'UUID': dbus.String(uuid), 'Service': dbus.ObjectPath(svc),
                        'Flags': dbus.Array(fl, signature='s'), 'Notifying': dbus.Boolean(False),
                        'Value': dbus.Array([], signature='y'), 'MTU': dbus.UInt16(mtu)}, [
                        ('StartNotify', '', '', ''),
                        ('StopNotify', '', '', ''),
                        ('WriteValue', 'aya{sv}', '', ''),
                        ('ReadValue', 'a{sv}', 'ay', 'ret = dbus.Array([], signature="y")'),
                    ])
                added = [(svc, SERVICE_IFACE, {'UUID': dbus.String(SERVICE), 'Device': dbus.ObjectPath(dev)})]
                added += [(p, CHAR_IFACE, {'UUID': dbus.String(u), 'Service': dbus.ObjectPath(svc),
                                           'Flags': dbus.Array(f, signature='s'), 'MTU': dbus.UInt16(mtu)})
                          for p, u, f in chars]
                for path, iface, props in added:
                    ifaces = dbus.Dictionary({iface: dbus.Dictionary(props, signature='sv')}, signature='sa{sv}')
                    root.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}',
                                    [dbus.ObjectPath(path), ifaces])
            elif cmd in ('connect', 'disconnect'):
                on = cmd == 'connect'
                mock(bus, device_path(args[0])).UpdateProperties(DEVICE_IFACE, {
                    'Connected': dbus.Boolean(on), 'ServicesResolved': dbus.Boolean(on)})
            elif cmd == 'rename':
                name = ' '.join(args[1:])
                mock(bus, device_path(args[0])).UpdateProperties(DEVICE_IFACE, {
                    'Name': dbus.String(name), 'Alias': dbus.String(name)})
            elif cmd == 'notify':
                value = dbus.Array(bytes.fromhex(args[1] if len(args) > 1 else ''), signature='y')
                mock(bus, device_path(args[0]) + '/service0010/char0011').UpdateProperties(CHAR_IFACE, {
                    'Value': value})
            elif cmd == 'writes':
                calls = mock(bus, device_path(args[0]) + '/service0010/char0013').GetMethodCalls('WriteValue')
                reply = 'ok ' + ' '.join(bytes(c[1][0]).hex() + '/' + str(c[1][1].get('type', '')) for c in calls)
            elif cmd == 'startnotify':
                calls = mock(bus, device_path(args[0]) + '/service0010/char0011').GetMethodCalls('StartNotify')
                reply = 'ok %d' % len(calls)
            elif cmd == 'remove':
                dbus.Interface(bus.get_object('org.bluez', ADAPTER), 'org.bluez.Adapter1').RemoveDevice(
                    dbus.ObjectPath(device_path(args[0])))
            elif cmd == 'power':
                mock(bus, ADAPTER).UpdateProperties('org.bluez.Adapter1', {
                    'Powered': dbus.Boolean(args[0] == 'on')})
            else:
                reply = 'error unknown command'
        except (dbus.exceptions.DBusException, IndexError, ValueError) as e:
            reply = 'error ' + str(e).replace('\n', ' ')
        print(reply, flush=True)



if __name__ == '__main__':
    main()
