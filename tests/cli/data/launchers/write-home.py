#!/usr/bin/env python3
"""Writes home/: the files of each launcher for a user whose home is /home/deck, by the calls
those launchers make: PyYAML's safe_dump as Lutris calls it, PyYAML's C dumper with indent=4 as
Bottles calls it, JSON.stringify (node) as Heroic and its store caches call it, and KeyValues
text with tabs as Steam writes it. The test copies home/ with /home/deck replaced by its own
home folder. Run again only to change them: python3 write-home.py (needs python3-yaml, node)."""

import json
import os
import subprocess
import yaml

HOME = "/home/deck"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "home")


def write(relative, text):
    path = os.path.join(OUT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


# Lutris: lutris/util/yaml.py, write_yaml_to_file: yaml.safe_dump(config, default_flow_style=False)
def lutris(relative, config):
    write(relative, yaml.safe_dump(config, default_flow_style=False))


def installed(slug, name, prefix, exe, runner_version="lutris-GE-Proton8-26-x86_64"):
    # An installer's configuration: the game's options, its slug and name, the runner's options.
    return {
        "game": {"arch": "win64", "exe": exe, "prefix": prefix},
        "game_slug": slug,
        "name": name,
        "slug": slug,
        "system": {},
        "version": "Standard",
        "wine": {"version": runner_version},
    }


lutris(".local/share/lutris/games/gog-galaxy-1706282548.yml",
       installed("gog-galaxy", "GOG Galaxy", HOME + "/Games/gog-galaxy",
                 HOME + "/Games/gog-galaxy/drive_c/Program Files (x86)/GOG Galaxy/GalaxyClient.exe"))
lutris(".local/share/lutris/games/cafe-stories-1706290011.yml",
       installed("cafe-stories", "Caf\u00e9 Stories", HOME + "/Games/caf\u00e9-stories",
                 HOME + "/Games/caf\u00e9-stories/drive_c/Program Files/Caf\u00e9 Stories/Caf\u00e9 Stories.exe"))
lutris(".local/share/lutris/games/the-long-dark-1706300123.yml",
       installed("the-long-dark", "The Long Dark",
                 HOME + "/Games/The Long Dark Wintermute Episode Four Redux Edition/wine prefix for windows",
                 "drive_c/Program Files/The Long Dark/tld.exe"))
lutris(".local/share/lutris/games/prefixe-deluxe-1706300456.yml",
       installed("prefixe-deluxe", "Pr\u00e9fixe Deluxe",
                 HOME + "/Games/Pr\u00e9fixe Deluxe Anniversary Edition For The Windows Version/pr\u00e9fixe wine",
                 "drive_c/jeu.exe"))
# Added by hand in the window: the game's options and the runner's, no slug, no name.
lutris(".local/share/lutris/games/my-tool-1700000000.yml",
       {"game": {"exe": HOME + "/Games/my-tool/drive_c/tool.exe", "prefix": HOME + "/Games/my-tool"},
        "system": {}, "wine": {}})
# A Linux game: no prefix.
lutris(".local/share/lutris/games/supertuxkart-1706400000.yml",
       {"game": {"exe": "/usr/games/supertuxkart"}, "game_slug": "supertuxkart", "name": "SuperTuxKart",
        "slug": "supertuxkart", "system": {}, "linux": {}})
# Older versions kept the configurations under ~/.config.
lutris(".config/lutris/games/old-game-1600000000.yml",
       installed("old-game", "Old Game", HOME + "/Games/old-game", "drive_c/old.exe", "lutris-7.2-x86_64"))
# The Flatpak's data folder.
lutris(".var/app/net.lutris.Lutris/data/lutris/games/battlenet-1710000000.yml",
       installed("battlenet", "Battle.net", HOME + "/Games/battlenet",
                 HOME + "/Games/battlenet/drive_c/Program Files (x86)/Battle.net/Battle.net Launcher.exe"))


# Bottles: bottles/backend/utils/yaml.py dumps with CSafeDumper; the manager passes indent=4.
def bottle(relative, name, path, environment):
    config = {
        "Arch": "win64", "Creation_Date": "2024-01-26 16:02:28.447102", "Custom_Path": False,
        "DLLOverrides": {}, "Environment": environment, "Environment_Variables": {},
        "External_Programs": {}, "Installed_Dependencies": ["allfonts"], "Name": name,
        "Parameters": {"dxvk": True, "vkd3d": True, "sync": "fsync", "fsr": False},
        "Path": path, "Runner": "soda-7.0-9", "Update_Date": "2024-01-26 16:03:10.112233",
        "Versioning": False, "Windows": "win10", "data": {}, "session_arguments": "",
    }
    write(relative, yaml.dump(config, Dumper=yaml.CSafeDumper, indent=4))


bottle(".local/share/bottles/bottles/Games-Bottle/bottle.yml", "Games Bottle", "Games-Bottle", "gaming")
bottle(".var/app/com.usebottles.bottles/data/bottles/bottles/Bureau/bottle.yml", "Bureau de L\u00e9a", "Bureau", "application")


# Heroic: JSON.stringify(value, null, 2) for GamesConfig; electron-store writes its stores with tabs.
def node_json(relative, value, indent):
    text = subprocess.run(["node", "-e", "process.stdout.write(JSON.stringify(JSON.parse(process.argv[1]), null, process.argv[2] === 'tab' ? '\\t' : 2))",
                           json.dumps(value), indent], check=True, capture_output=True, text=True).stdout
    write(relative, text)


def games_config(app, prefix, kind, wine_bin):
    return {
        app: {
            "autoInstallDxvk": True, "autoInstallDxvkNvapi": False, "autoInstallVkd3d": True,
            "preferSystemLibs": False, "enableEsync": True, "enableMsync": False, "enableFsync": True,
            "nvidiaPrime": False, "enviromentOptions": [], "wrapperOptions": [], "showFps": False,
            "useGameMode": False, "battlEyeRuntime": False, "eacRuntime": False, "language": "",
            "beforeLaunchScriptPath": "", "afterLaunchScriptPath": "",
            "wineVersion": {"bin": wine_bin, "name": kind.title() + " - GE-Proton9-2", "type": kind},
            "winePrefix": prefix, "wineCrossoverBottle": "Heroic",
        },
        "version": "v0",
        "explicit": True,
    }


HEROIC = ".config/heroic"
node_json(HEROIC + "/GamesConfig/8f2c1d4e9b7a46b3a0c5d6e7f8091a2b.json",
          games_config("8f2c1d4e9b7a46b3a0c5d6e7f8091a2b", HOME + "/Games/Heroic/Prefixes/hades-wine", "wine",
                       HOME + "/.config/heroic/tools/wine/Wine-GE-Proton8-26/bin/wine"), "2")
node_json(HEROIC + "/GamesConfig/1207658691.json",
          games_config("1207658691", HOME + "/Games/Heroic/Prefixes/default/Unreal Gold", "proton",
                       HOME + "/.local/share/Steam/compatibilitytools.d/GE-Proton9-2/proton"), "2")
# A Linux game's settings name the default prefix, which was never made.
node_json(HEROIC + "/GamesConfig/1453375253.json",
          games_config("1453375253", HOME + "/Games/Heroic/Prefixes/default/Stardew Valley", "wine",
                       "/usr/bin/wine"), "2")
node_json(HEROIC + "/legendaryConfig/legendary/installed.json", {
    "8f2c1d4e9b7a46b3a0c5d6e7f8091a2b": {
        "app_name": "8f2c1d4e9b7a46b3a0c5d6e7f8091a2b", "base_urls": [], "can_run_offline": True,
        "egl_guid": "", "executable": "Hades.exe", "install_path": HOME + "/Games/Heroic/Hades",
        "install_size": 15296845622, "is_dlc": False, "launch_parameters": "", "manifest_path": None,
        "needs_verification": False, "platform": "Windows", "prereq_info": None,
        "requires_ot": False, "save_path": None, "title": "Hades", "version": "1.38290"}}, "2")
node_json(HEROIC + "/store_cache/gog_library.json", {
    "games": [
        {"runner": "gog", "app_name": "1207658691", "art_cover": "", "art_square": "",
         "canRunOffline": True, "folder_name": "Unreal Gold", "install": {}, "is_installed": True,
         "is_game": True, "title": "Unreal Gold", "developer": "Epic Games"},
        {"runner": "gog", "app_name": "1453375253", "title": "Stardew Valley", "is_installed": True},
    ],
    "totalGames": 2, "totalMovies": 0, "cloud_saves_enabled": False}, "tab")
# The Flatpak's configuration, and a game of the Amazon store.
FLATPAK_HEROIC = ".var/app/com.heroicgameslauncher.hgl/config/heroic"
node_json(FLATPAK_HEROIC + "/GamesConfig/amzn1.adg.product.4f2a3b1c.json",
          games_config("amzn1.adg.product.4f2a3b1c", HOME + "/Games/Heroic/Prefixes/blue-fire", "wine",
                       "/app/bin/heroic/resources/app.asar.unpacked/build/bin/x64/linux/wine"), "2")
node_json(FLATPAK_HEROIC + "/store_cache/nile_library.json", {
    "library": [{"runner": "nile", "app_name": "amzn1.adg.product.4f2a3b1c", "title": "Blue Fire",
                 "install": {"platform": "Windows"}, "is_installed": True}]}, "tab")


# Steam: KeyValues with tabs, a key and its value two tabs apart.
def vdf(relative, key, block):
    def lines(items, depth):
        out = []
        for k, v in items:
            if isinstance(v, list):
                out += ["\t" * depth + '"%s"' % k, "\t" * depth + "{"] + lines(v, depth + 1) + ["\t" * depth + "}"]
            else:
                out.append("\t" * depth + '"%s"\t\t"%s"' % (k, v.replace("\\", "\\\\").replace('"', '\\"')))
        return out
    write(relative, "\n".join(lines([(key, block)], 0)) + "\n")


def library(path, apps):
    return [("path", path), ("label", ""), ("contentid", "4424581244040187813"), ("totalsize", "0"),
            ("update_clean_bytes_tally", "79540934"), ("time_last_update_corruption", "0"),
            ("apps", [(appid, size) for appid, size in apps])]


def manifest(relative_library, appid, name, installdir):
    vdf(relative_library + "/steamapps/appmanifest_%s.acf" % appid, "AppState", [
        ("appid", appid), ("Universe", "1"), ("LauncherPath", HOME + "/.local/share/Steam/ubuntu12_32/steam"),
        ("name", name), ("StateFlags", "4"), ("installdir", installdir), ("LastUpdated", "1706282548"),
        ("SizeOnDisk", "70931185664"), ("StagingSize", "0"), ("buildid", "13188035"),
        ("LastOwner", "76561198000000000"), ("UpdateResult", "0"), ("BytesToDownload", "0"),
        ("BytesDownloaded", "0"), ("AutoUpdateBehavior", "0"), ("AllowOtherDownloadsWhileRunning", "0"),
        ("ScheduledAutoUpdate", "0"),
        ("InstalledDepots", [(str(int(appid) + 1), [("manifest", "3413356412345678901"), ("size", "70931185664")])]),
        ("UserConfig", [("language", "english")]), ("MountedConfig", [("language", "english")]),
    ])


STEAM = ".local/share/Steam"
DISK = "Disks/games disk/SteamLibrary"
vdf(STEAM + "/steamapps/libraryfolders.vdf", "libraryfolders", [
    ("0", library(HOME + "/" + STEAM, [("228980", "29212173"), ("1091500", "70931185664")])),
    ("1", library(HOME + "/" + DISK, [("292030", "51234567890")])),
])
manifest(STEAM, "1091500", "Cyberpunk 2077", "Cyberpunk 2077")
manifest(DISK, "292030", "The Witcher 3: Wild Hunt", "The Witcher 3")
FLATPAK_STEAM = ".var/app/com.valvesoftware.Steam/.local/share/Steam"
vdf(FLATPAK_STEAM + "/steamapps/libraryfolders.vdf", "libraryfolders", [
    ("0", library(HOME + "/" + FLATPAK_STEAM, [("1245620", "49201236543")])),
    ("1", library(HOME + "/Disks/second/SteamLibrary", [("1145360", "15296845622")])),
])
manifest(FLATPAK_STEAM, "1245620", "ELDEN RING", "ELDEN RING")
manifest("Disks/second/SteamLibrary", "1145360", "Hades", "Hades")
