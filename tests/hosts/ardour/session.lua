-- Drives one Ardour session through ardour7-lua (Ardour's headless Lua
-- interpreter) for ardour_host.sh and editor_window.sh. Arguments are
-- key=value words:
--
--   mode=create   new session at `rate` with a stereo track playing a test
--                 signal region, Zorvath inserted; checks names, defaults
--                 and latency, applies `settings`, saves, exports
--   mode=reload   opens the saved session, checks that the settings came
--                 back, exports again; with save=1 saves it first, so that
--                 the session holds what the reopened plug-in gives back
--   mode=programs tries host program changes and presets (report only)
--   mode=presets  new session at `rate` with the test track and Zorvath;
--                 prints every preset Ardour lists for the plug-in
--                 ("RESULT listed INDEX LABEL"), then loads each of `load`
--                 (labels joined by "|", or "*": every one listed) as a
--                 user choosing it in the
--                 plug-in's preset box and exports the track after each
--                 (export/INDEX.wav, "RESULT exported INDEX LABEL"), with
--                 the latency Ardour shows after the load and right after
--                 the export ("RESULT latency-loaded|latency-exported INDEX N")
--   mode=editor   for editor_window.sh: new session at `rate` with a stereo
--                 track and Zorvath, Module 1 Type set to `type` (normalised;
--                 default 1/21, Soft clip) so that slot 1 has a knob, and
--                 with `second` a second track "Zorvath two" whose Zorvath
--                 has those settings; saved for Ardour's GUI to open
--
--   dir=SESSION_FOLDER name=SESSION_NAME rate=48000 format=VST3|LV2
--   plugin=Zorvath export=FOLDER seconds=2 settings=ID:VALUE,ID:VALUE,...
--   type=NORMALISED load=LABEL|LABEL|... second=ID:VALUE,ID:VALUE,...
--
-- Everything the driver reads is printed as one line each, starting with
-- PARAM, CHECK, REPORT, INFO or RESULT. "RESULT complete" follows the last
-- piece of work (the export), "RESULT done" the end of the script; a crash
-- after the first is tolerated when it is Ardour's own, one before it is not.

io.stdout:setvbuf ("line")

local opt = {}
for _, a in ipairs (arg) do
	local k, v = a:match ("^([%w_]+)=(.*)$")
	if k then opt[k] = v end
end

local function say (...)
	print (table.concat ({ ... }, " "))
end

local function check (name, ok, detail)
	say ("CHECK", ok and "PASS" or "FAIL", name, detail or "")
	return ok
end

local function fmt (v)
	if type (v) ~= "number" then return tostring (v) end
	return string.format ("%.6g", v)
end

-- The plug-in's parameters in the order its processor declares them, with
-- their defaults in JUCE's normalised range (0..1). Quality's default
-- depends on the rate: oversampling starts off above 60 kHz.
local function expected_parameters (rate)
	local list = {}
	for s = 1, 8 do
		list[#list + 1] = { name = "Module " .. s .. " Value", id = "b0m" .. (s - 1) .. "val", default = 0 }
		list[#list + 1] = { name = "Module " .. s .. " Type", id = "b0m" .. (s - 1) .. "id", default = 0, text = "Off" }
	end
	list[#list + 1] = { name = "Gain", id = "b0gain", default = 0.5 }
	list[#list + 1] = { name = "Wet", id = "wet", default = 1 }
	-- `declared` is the default the plug-in declares, where it differs.
	if rate > 60000 then
		list[#list + 1] = { name = "Quality", id = "oversampling", default = 0, declared = 1, text = "Low" }
	else
		list[#list + 1] = { name = "Quality", id = "oversampling", default = 1, text = "High" }
	end
	list[#list + 1] = { name = "A/B", id = "ab", default = 0, text = "A" }
	list[#list + 1] = { name = "Module Count", id = "modulecount", default = 3 / 7, text = "4" }
	return list
end

--------------------------------------------------------------------------------
-- Parameters as Ardour presents them

-- One entry per parameter a user sees in Ardour's generic editor: its
-- automation control, its descriptor and where it came from. VST3 parameters
-- are control ports; JUCE's LV2 parameters are LV2 properties (patch:writable)
-- that Ardour exposes only as PluginPropertyAutomation controls.
local function host_parameters (pi)
	local plugin = pi:plugin (0)
	local auto = pi:to_automatable ()
	local list = {}
	for i = 0, plugin:parameter_count () - 1 do
		local port, ref = plugin:nth_parameter (i, false)
		if ref[2] and plugin:parameter_is_input (port) and plugin:parameter_is_control (port) then
			-- The plug-in's descriptor, not the control's: the control's is
			-- const, and Lua may not hand a const one to desc_scale_points.
			local _, d = plugin:get_parameter_descriptor (port, ARDOUR.ParameterDescriptor ())
			local ac = auto:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
			list[#list + 1] = { kind = "port", index = i, port = port, name = plugin:parameter_label (port),
			                    desc = d[2], ac = ac }
		end
	end
	-- Ardour 7.3's Lua bindings leave PluginPropertyAutomation out of
	-- ARDOUR.AutomationType; it follows PluginAutomation in Ardour's enum.
	local property_type = ARDOUR.AutomationType.PluginPropertyAutomation or (ARDOUR.AutomationType.PluginAutomation + 1)
	local props = {}
	for p in auto:all_automatable_params ():iter () do
		if p:type () == property_type then
			props[#props + 1] = p
		end
	end
	-- Ardour numbers properties by their URID, given in the order it read
	-- them from the plug-in's Turtle, which is the plug-in's own order.
	table.sort (props, function (a, b) return a:id () < b:id () end)
	for _, p in ipairs (props) do
		local ac = auto:automation_control (p, false)
		local d = ac:desc ()
		list[#list + 1] = { kind = "property", urid = p:id (), name = d.label, desc = d, ac = ac, const = true }
	end
	return list
end

-- The scale points Ardour shows for a parameter (LV2 scale points, or the
-- labels Ardour asks a stepped VST3 parameter for), value -> label.
local function scale_points (desc, const)
	-- A property's descriptor is the control's own, which Lua holds as
	-- const; its scale points are out of reach.
	if const then return {}, 0 end
	local sp = ARDOUR.LuaAPI.desc_scale_points (desc)
	local list, n = {}, 0
	for label, value in pairs (sp) do
		list[#list + 1] = { label = label, value = value }
		n = n + 1
	end
	table.sort (list, function (a, b) return a.value < b.value end)
	return list, n
end

-- The label Ardour has for a value: the matching scale point. Ardour's Lua
-- API has no call for the text a plug-in gives other values (Ardour's own
-- editor asks the plug-in, which Lua cannot).
local function host_text (p, value)
	local points = scale_points (p.desc, p.const)
	for _, sp in ipairs (points) do
		if math.abs (sp.value - value) < 1e-6 then return sp.label end
	end
	return nil
end

-- JUCE's normalised value in Ardour's range for the parameter: VST3 ports
-- are normalised already, LV2 properties carry the plug-in's plain range.
local function to_host (p, normalised)
	return p.desc.lower + normalised * (p.desc.upper - p.desc.lower)
end

local function close_to (p, a, b)
	return math.abs (a - b) <= 1e-5 * math.max (1, math.abs (p.desc.upper - p.desc.lower))
end

local function describe (p)
	local d = p.desc
	local words = {}
	words[#words + 1] = "kind=" .. p.kind
	words[#words + 1] = "lower=" .. fmt (d.lower)
	words[#words + 1] = "upper=" .. fmt (d.upper)
	words[#words + 1] = "normal=" .. fmt (d.normal)
	if d.toggled then words[#words + 1] = "toggled" end
	if d.integer_step then words[#words + 1] = "integer_step" end
	if d.enumeration then words[#words + 1] = "enumeration" end
	if d.logarithmic then words[#words + 1] = "logarithmic" end
	if d.rangesteps and d.rangesteps > 0 then words[#words + 1] = "rangesteps=" .. d.rangesteps end
	local points, n = scale_points (d, p.const)
	if n > 0 then
		words[#words + 1] = "scale_points=" .. n .. "(" .. points[1].label .. ".." .. points[#points].label .. ")"
	end
	return table.concat (words, " ")
end

local function print_parameters (params, tag)
	for i, p in ipairs (params) do
		local v = p.ac:get_value ()
		local text = host_text (p, v)
		say ("PARAM", tag, string.format ("%2d", i), string.format ("%-16s", '"' .. p.name .. '"'),
		     "value=" .. fmt (v), "text=" .. (text and ('"' .. text .. '"') or "n/a"), describe (p))
	end
end

local function by_id (params, expected)
	local map = {}
	for i, e in ipairs (expected) do
		if params[i] and params[i].name == e.name then map[e.id] = params[i] end
	end
	return map
end

local function wait_cycles (n)
	-- Gives the engine time to run the plug-in: property changes, latency
	-- updates and parameter glides all happen inside process cycles.
	if not ARDOUR.LuaAPI.wait_for_process_callback (n, 5000) then
		say ("INFO", "process callback did not come within 5 s")
	end
end

--------------------------------------------------------------------------------
-- Checks

local function check_names (params, expected)
	local names, ok = {}, #params == #expected
	for i, e in ipairs (expected) do
		if not params[i] or params[i].name ~= e.name then ok = false end
	end
	for _, p in ipairs (params) do names[#names + 1] = p.name end
	return check ("names", ok, string.format ("%d in order: %s", #params, table.concat (names, ", ")))
end

-- Controls that JUCE's wrappers add for the host, not parameters of ours:
-- the VST3 bypass parameter and the LV2 ports designated lv2:freeWheeling
-- and lv2:enabled. They are taken out of the list and reported.
local wrapper_controls = { VST3 = { Bypass = true }, LV2 = { ["Free Wheeling"] = true, Enabled = true } }

local function without_wrapper_controls (params, report)
	local own, extra = {}, {}
	local skip = wrapper_controls[opt.format] or {}
	for _, p in ipairs (params) do
		if skip[p.name] and p.kind == "port" then
			extra[#extra + 1] = p.name .. "=" .. fmt (p.ac:get_value ())
		else
			own[#own + 1] = p
		end
	end
	if report and #extra > 0 then
		say ("REPORT", "wrapper controls besides the 21 parameters: " .. table.concat (extra, ", "))
	end
	return own
end

-- Ardour 7.3 shows an LV2 property only as the host last set it: what the
-- plug-in reports (patch:Set) goes into a store only its GUI reads, and a
-- new or reloaded property control starts empty, reading 0, whatever the
-- plug-in sends (seen in libardour's code and with a probe plug-in). So for
-- the LV2 the defaults are checked as Ardour read them from the bundle, and
-- the values its controls hold are reported, not checked; what the plug-in
-- itself reports to an LV2 host is checked by tests/hosts/lv2host.cpp.
local function shows_plugin_values (p)
	return p.kind ~= "property"
end

local function check_values (params, expected, tag, want)
	local bad, reported, declared = {}, {}, 0
	for i, e in ipairs (expected) do
		local p = params[i]
		if p and p.name == e.name then
			local v = p.ac:get_value ()
			if shows_plugin_values (p) then
				local target = to_host (p, want (e))
				if not close_to (p, v, target) then
					bad[#bad + 1] = string.format ("%s=%s (want %s)", e.name, fmt (v), fmt (target))
				end
			else
				reported[#reported + 1] = string.format ("%s=%s", e.name, fmt (v))
				if tag == "defaults" then
					local target = to_host (p, e.declared or e.default)
					declared = declared + 1
					if not close_to (p, p.desc.normal, target) then
						bad[#bad + 1] = string.format ("%s declared default %s (want %s)", e.name, fmt (p.desc.normal), fmt (target))
					end
				end
			end
		else
			bad[#bad + 1] = e.name .. " missing"
		end
	end
	if #reported > 0 then
		say ("REPORT", tag .. ": Ardour 7.3 keeps no plug-in-reported value in an LV2 property control; it holds "
		               .. table.concat (reported, ", "))
	end
	if #reported > 0 and tag ~= "defaults" then
		return check (tag, #bad == 0, #bad == 0 and "nothing Ardour can show for LV2 properties (reported above)"
		                                      or table.concat (bad, "; "))
	end
	local what = declared > 0 and ("all " .. #expected .. " declared defaults as Ardour read them from the bundle")
	                          or ("all " .. #expected .. " as expected")
	return check (tag, #bad == 0, #bad == 0 and what or table.concat (bad, "; "))
end

local function latency (pi)
	return pi:signal_latency ()
end

local function set_param (p, normalised)
	p.ac:set_value (to_host (p, normalised), PBD.GroupControlDisposition.NoGroup)
end

-- "id:value,id:value" in JUCE's normalised values.
local function parse_settings (text)
	local list = {}
	for id, value in (text or ""):gmatch ("([%w_]+):([%d%.eE+-]+)") do
		list[#list + 1] = { id = id, value = tonumber (value) }
	end
	return list
end

--------------------------------------------------------------------------------
-- Session pieces

local function connect_to_master (track)
	-- A new track's outputs are not always on the master bus yet when a
	-- headless session saves; connect them ourselves.
	local out = track:output ()
	local master = Session:master_out ():input ()
	for i = 0, out:n_ports ():n_audio () - 1 do
		local port = out:audio (i)
		local target = master:audio (i):name ()
		if not port:connected_to (target) then
			out:connect (port, target, nil)
		end
		if not port:connected_to (target) then
			say ("INFO", "could not connect", port:name (), "to", target)
		end
	end
end

local function find_track ()
	for r in Session:get_tracks ():iter () do
		if r:name () == "Zorvath test" then return r:to_track () end
	end
	return nil
end

local function find_insert (track)
	for i = 0, 16 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name ():find (opt.plugin or "Zorvath", 1, true) then return proc:to_insert () end
	end
	return nil
end

local function export (name, frames)
	local e = Session:simple_export ()
	if not e:set_preset ("9b0f3f5e-3c55-4a51-8f0e-2b7d9c1e4a10") then
		return check ("export-" .. name, false, "Ardour did not find the float WAV export preset")
	end
	e:set_folder (opt.export)
	e:set_name (name)
	e:set_range (0, frames)
	if not e:check_outputs () then
		return check ("export-" .. name, false, "master bus has no outputs to export")
	end
	local ok = e:run_export ()
	return check ("export-" .. name, ok, string.format ("%d frames at %d Hz %s %s", frames, Session:nominal_sample_rate (),
	              ok and "written into" or "NOT written into", opt.export))
end

local function new_track (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name or "Zorvath test", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	connect_to_master (track)
	return track
end

local function new_test_track (frames)
	local track = new_track ()

	-- ardour7-lua cannot import files, so the test signal is made by our own
	-- generator (installed as a Lua DSP script) and bounced into a region,
	-- which the session keeps as ordinary audio files.
	local gen = ARDOUR.LuaAPI.new_luaproc (Session, "Zorvath Harness Test Signal")
	if gen:isnil () then
		check ("test-signal", false, "Ardour did not load the test signal generator script")
		return nil
	end
	track:add_processor_by_index (gen, 0, nil, true)
	local region = track:bounce_range (0, frames, ARDOUR.InterThreadInfo (), gen, true, "zorvath-test-signal")
	track:remove_processor (gen, nil, true)
	if region:isnil () then
		check ("test-signal", false, "bounce produced no region")
		return nil
	end
	-- Region fades would shape the first and last 64 samples.
	Session:cfg ():set_use_region_fades (false)
	local ar = region:to_audioregion ()
	ar:set_fade_in_active (false)
	ar:set_fade_out_active (false)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
	for c = 0, ar:n_channels () - 1 do
		say ("INFO", "source", c, region:source (c):to_filesource ():path ())
	end
	return track
end

local function new_plugin ()
	local ptype = opt.format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local proc = ARDOUR.LuaAPI.new_plugin (Session, opt.plugin or "Zorvath", ptype, "")
	if proc:isnil () then return nil end
	return proc
end

--------------------------------------------------------------------------------
-- Modes

local rate = tonumber (opt.rate or "48000")
local seconds = tonumber (opt.seconds or "2")
local frames = math.floor (rate * seconds)
local expected = expected_parameters (rate)
local settings = parse_settings (opt.settings)

AudioEngine:set_backend ("None (Dummy)", "", "")

local function mode_create ()
	local s = create_session (opt.dir, opt.name, rate)
	if not s then return check ("session", false, "create_session failed") end
	check ("session", Session:nominal_sample_rate () == rate,
	       string.format ("created at %d Hz (asked %d), backend %s", Session:nominal_sample_rate (), rate,
	                      AudioEngine:current_backend_name ()))

	local track = new_test_track (frames)
	if not track then return false end

	local proc = new_plugin ()
	if not check ("insert", proc ~= nil, opt.format .. " plug-in '" .. (opt.plugin or "Zorvath") .. "'") then
		return false
	end
	track:add_processor_by_index (proc, 0, nil, true)
	local pi = proc:to_insert ()
	local plugin = pi:plugin (0)
	say ("INFO", "plugin", plugin:name (), "unique_id=" .. plugin:unique_id (), "maker=" .. plugin:maker ())
	wait_cycles (40)

	local params = host_parameters (pi)
	print_parameters (params, "default")
	params = without_wrapper_controls (params, true)
	check_names (params, expected)
	check_values (params, expected, "defaults", function (e) return e.default end)
	local bad, checked = {}, 0
	for i, e in ipairs (expected) do
		local p = params[i]
		if e.text and p and p.name == e.name and select (2, scale_points (p.desc, p.const)) > 0 then
			local t = host_text (p, p.ac:get_value ())
			checked = checked + 1
			if t ~= e.text then bad[#bad + 1] = e.name .. '="' .. tostring (t) .. '" (want "' .. e.text .. '")' end
		end
	end
	if checked > 0 then
		check ("default-texts", #bad == 0, #bad == 0 and checked .. " scale point labels as expected"
		                                   or table.concat (bad, "; "))
	else
		say ("REPORT", "texts: no scale points reachable from Lua for these parameters (Lua cannot ask a plug-in for a value's text either)")
	end
	-- How Ardour presents the stepped parameters.
	for _, name in ipairs ({ "Module 1 Type", "Quality", "A/B", "Module Count" }) do
		for _, p in ipairs (params) do
			if p.name == name then
				local _, n = scale_points (p.desc, p.const)
				say ("REPORT", string.format ('"%s": enumeration=%s integer_step=%s toggled=%s rangesteps=%s scale_points=%d range=%s..%s',
				     name, tostring (p.desc.enumeration), tostring (p.desc.integer_step), tostring (p.desc.toggled),
				     tostring (p.desc.rangesteps), n, fmt (p.desc.lower), fmt (p.desc.upper)))
			end
		end
	end

	local byid = by_id (params, expected)
	local quality = byid.oversampling
	if quality then
		local default_on = rate <= 60000
		local first = latency (pi)
		set_param (quality, 1)
		wait_cycles (20)
		local on = latency (pi)
		set_param (quality, 0)
		wait_cycles (20)
		local off = latency (pi)
		say ("RESULT", "latency", "rate=" .. rate, "default=" .. first, "on=" .. on, "off=" .. off)
		check ("latency-on", on == 4, "Quality High: " .. on .. " samples (want 4)")
		check ("latency-off", off == 0, "Quality Low: " .. off .. " samples (want 0)")
		check ("latency-default", first == (default_on and 4 or 0),
		       "fresh instance: " .. first .. " samples (want " .. (default_on and 4 or 0) .. ")")
	else
		check ("latency", false, "no Quality parameter to switch")
	end

	-- Settings for the export, in JUCE's normalised values.
	for _, s in ipairs (settings) do
		if byid[s.id] then set_param (byid[s.id], s.value) end
	end
	-- Long enough for the plug-in's parameter glides to end before the export.
	wait_cycles (40)
	local bad = {}
	for _, s in ipairs (settings) do
		local p = byid[s.id]
		if not p then
			bad[#bad + 1] = s.id .. " missing"
		elseif not close_to (p, p.ac:get_value (), to_host (p, s.value)) then
			bad[#bad + 1] = s.id .. "=" .. fmt (p.ac:get_value ()) .. " (want " .. fmt (to_host (p, s.value)) .. ")"
		end
	end
	check ("settings-applied", #bad == 0, #bad == 0 and #settings .. " parameters read back as set"
	                                      or table.concat (bad, "; "))
	print_parameters (params, "set")
	say ("RESULT", "latency-export", latency (pi))

	-- Saved before the export: Ardour 7.3 now and then corrupts its heap
	-- while exporting through a latent plug-in (its own ACE Delay with a
	-- user latency does it too) and crashes soon after; the saved session
	-- must not depend on that.
	connect_to_master (track)
	Session:save_state ("", false, false, false, false, false)
	say ("INFO", "saved", opt.dir)
	return export ("first", frames)
end

local function mode_reload ()
	local s = load_session (opt.dir, opt.name)
	if not s then return check ("reload", false, "load_session failed") end
	check ("reload-rate", Session:nominal_sample_rate () == rate,
	       "session opened at " .. Session:nominal_sample_rate () .. " Hz")
	local track = find_track ()
	if not check ("reload-track", track ~= nil, "track 'Zorvath test' is there") then return false end
	local pi = find_insert (track)
	if not check ("reload-plugin", pi ~= nil, "Zorvath insert is there") then return false end
	wait_cycles (40)
	local params = host_parameters (pi)
	print_parameters (params, "reloaded")
	params = without_wrapper_controls (params, false)
	local want = {}
	for _, e in ipairs (expected) do want[e.id] = e.default end
	for _, s in ipairs (settings) do want[s.id] = s.value end
	check_values (params, expected, "reloaded-values", function (e) return want[e.id] end)
	say ("RESULT", "latency-export", latency (pi))
	connect_to_master (track)
	if opt.save == "1" then
		Session:save_state ("", false, false, false, false, false)
		say ("INFO", "saved", opt.dir)
	end
	return export ("reloaded", frames)
end

-- Report only: what a host program change and a preset load do from Lua.
-- Program 2 is loaded, then slot 1 and Wet are set and the track exported;
-- the driver compares the file with zorvath-render's, which tells whether
-- the values set after the program change reached the plug-in's audio.
local function mode_programs ()
	create_session (opt.dir, opt.name, rate)
	local track = new_test_track (frames)
	if not track then return false end
	local proc = new_plugin ()
	if proc == nil then return check ("programs-insert", false, "no plug-in") end
	track:add_processor_by_index (proc, 0, nil, true)
	local pi = proc:to_insert ()
	local plugin = pi:plugin (0)
	wait_cycles (20)
	local params = without_wrapper_controls (host_parameters (pi), false)
	local byid = by_id (params, expected)

	-- PluginInfo lists a plug-in's presets from its files (LV2); a VST3's
	-- programs only show up through the instance, by label or URI.
	local listed = {}
	for pr in plugin:get_info ():get_presets (false):iter () do listed[#listed + 1] = pr.label end
	local programs = {}
	for i = 1, 20 do
		local pr = plugin:preset_by_label ("Program " .. i)
		if pr and pr.valid then programs[#programs + 1] = pr end
	end
	say ("RESULT", "presets", "PluginInfo:get_presets=" .. #listed .. (#listed > 0 and (" (" .. listed[1] .. " .. " .. listed[#listed] .. ")") or ""),
	     "preset_by_label('Program N')=" .. #programs .. (#programs > 0 and (" e.g. uri " .. programs[1].uri) or ""))

	local target = plugin:preset_by_label ("Program 2")
	if not target or not target.valid then
		say ("RESULT", "program-change", "no preset labelled 'Program 2'")
		return false
	end
	local loaded = plugin:load_preset (target)
	wait_cycles (10)
	say ("RESULT", "program-change", "load_preset('Program 2')=" .. tostring (loaded),
	     "last_preset='" .. plugin:last_preset ().label .. "'", "Wet shown=" .. fmt (byid.wet.ac:get_value ()))
	set_param (byid.b0m0id, 1 / 21)
	set_param (byid.b0m0val, 0.6)
	set_param (byid.wet, 0.3)
	wait_cycles (40)
	say ("RESULT", "after-set", "Wet shown=" .. fmt (byid.wet.ac:get_value ()),
	     "Module 1 Type shown=" .. fmt (byid.b0m0id.ac:get_value ()),
	     "Module 1 Value shown=" .. fmt (byid.b0m0val.ac:get_value ()))
	connect_to_master (track)
	export ("program", frames)
	say ("RESULT", "complete")

	-- A user preset round trip, last: Ardour 7.3 hangs in it with a
	-- plug-in that calls restartComponent back while Ardour loads it.
	set_param (byid.wet, 0.25)
	wait_cycles (10)
	local saved = plugin:save_preset ("harness state")
	set_param (byid.wet, 0.9)
	wait_cycles (10)
	say ("RESULT", "user-preset-saved", saved and saved.uri or "nil")
	local rec = plugin:preset_by_label ("harness state")
	local ok = rec and rec.valid and plugin:load_preset (rec)
	wait_cycles (20)
	say ("RESULT", "user-preset-loaded", "load_preset=" .. tostring (ok),
	     "Wet shown=" .. fmt (byid.wet.ac:get_value ()) .. " (saved at 0.25, set to 0.9 before loading)")
	return false
end

-- The factory presets from Ardour's own preset list, each loaded as the
-- preset box loads it (Plugin:load_preset on the GUI thread). Ardour 7.3's
-- VST3Plugin::load_preset holds the plug-in's process lock while the
-- plug-in restores its state, and its restartComponent takes that lock
-- again off the process thread; a plug-in that calls it back from there
-- hangs Ardour for good. "RESULT loading" before each call lets the driver
-- name the preset a hang happened on. `expect` names a file of lines
-- "LABEL<tab>ID:VALUE,..." (normalised): what the host's controls must show
-- after each load.
local function read_expectations (file)
	local map = {}
	local f = file and io.open (file, "r")
	if not f then return map end
	for line in f:lines () do
		local label, values = line:match ("^([^\t]+)\t(.*)$")
		if label then
			local want = {}
			for _, s in ipairs (parse_settings (values)) do want[s.id] = s.value end
			map[label] = want
		end
	end
	f:close ()
	return map
end

local function mode_presets ()
	if not create_session (opt.dir, opt.name, rate) then return check ("session", false, "create_session failed") end
	local track = new_test_track (frames)
	if not track then return false end
	local proc = new_plugin ()
	if not check ("insert", proc ~= nil, opt.format .. " plug-in '" .. (opt.plugin or "Zorvath") .. "'") then
		return false
	end
	track:add_processor_by_index (proc, 0, nil, true)
	local pi = proc:to_insert ()
	local plugin = pi:plugin (0)
	local params = without_wrapper_controls (host_parameters (pi), false)
	local expected = expected_parameters (rate)
	local expectations = read_expectations (opt.expect)
	wait_cycles (20)

	local index = {}
	local i = 0
	for record in plugin:get_info ():get_presets (false):iter () do
		i = i + 1
		index[record.label] = i
		say ("RESULT", "listed", i, record.label)
	end

	connect_to_master (track)
	local load = {}
	if opt.load == "*" then
		for record in plugin:get_info ():get_presets (false):iter () do load[#load + 1] = record.label end
	else
		for label in (opt.load or ""):gmatch ("[^|]+") do load[#load + 1] = label end
	end
	for _, label in ipairs (load) do
		local n = index[label]
		local loaded = false
		if n then
			say ("RESULT", "loading", n, label)
			loaded = plugin:load_preset (plugin:preset_by_label (label))
			say ("RESULT", "loaded", n, label)
		end
		if check ("load-" .. (n or 0), loaded and plugin:last_preset ().label == label,
		          string.format ("'%s': load_preset=%s, Ardour's current preset '%s'", label, tostring (loaded),
		                         plugin:last_preset ().label)) then
			-- Long enough for the plug-in's cross-fade to the new chain, and
			-- for the plug-in's notice that its values changed to reach
			-- Ardour's controls.
			wait_cycles (40)
			-- A preset may bring another latency (the oversampling choice
			-- behind the quality switch is in the state).
			say ("RESULT", "latency-loaded", n, latency (pi))
			local want = expectations[label]
			if want then
				check_values (params, expected, "controls-" .. n, function (e) return want[e.id] or -1 end)
			end
			-- Saved with each preset before its export, not once at the
			-- end: Ardour 7.3 may crash after an export (see mode_create),
			-- and the driver reopens the session of the last export, which
			-- must then hold that export's preset.
			Session:save_state ("", false, false, false, false, false)
			if export (tostring (n), frames) then say ("RESULT", "exported", n, label) end
			-- Read at once: what Ardour holds once the export has switched
			-- the plug-in back from offline, if it did.
			say ("RESULT", "latency-exported", n, latency (pi))
		end
	end
	return true
end

-- No test signal and nothing exported: the GUI only opens the session.
local function mode_editor ()
	if not create_session (opt.dir, opt.name, rate) then return check ("session", false, "create_session failed") end
	local track = new_track ()
	local proc = new_plugin ()
	if not check ("insert", proc ~= nil, opt.format .. " plug-in '" .. (opt.plugin or "Zorvath") .. "'") then
		return false
	end
	track:add_processor_by_index (proc, 0, nil, true)
	local byid = by_id (without_wrapper_controls (host_parameters (proc:to_insert ()), false), expected)
	if not check ("slot-1-parameters", byid.b0m0id ~= nil and byid.b0m0val ~= nil, "Module 1 Type and Value") then
		return false
	end
	set_param (byid.b0m0id, tonumber (opt.type or (1 / 21)))
	wait_cycles (20)
	say ("INFO", "Module 1 Type=" .. fmt (byid.b0m0id.ac:get_value ()),
	     "Module 1 Value=" .. fmt (byid.b0m0val.ac:get_value ()))
	if opt.second then
		local other = new_plugin ()
		if not check ("second-insert", other ~= nil, "a second " .. opt.format .. " Zorvath") then return false end
		new_track ("Zorvath two"):add_processor_by_index (other, 0, nil, true)
		local ids = by_id (without_wrapper_controls (host_parameters (other:to_insert ()), false), expected)
		for _, s in ipairs (parse_settings (opt.second)) do
			if not check ("second-" .. s.id, ids[s.id] ~= nil, s.id) then return false end
			set_param (ids[s.id], s.value)
		end
		wait_cycles (20)
	end
	Session:save_state ("", false, false, false, false, false)
	return true
end

local ok, complete = pcall (function ()
	if opt.mode == "create" then return mode_create ()
	elseif opt.mode == "reload" then return mode_reload ()
	elseif opt.mode == "programs" then return mode_programs ()
	elseif opt.mode == "editor" then return mode_editor ()
	elseif opt.mode == "presets" then return mode_presets ()
	else error ("unknown mode " .. tostring (opt.mode)) end
end)
if not ok then
	say ("CHECK", "FAIL", "lua", tostring (complete))
elseif complete then
	-- The driver goes on to the next step only after this.
	say ("RESULT", "complete")
end
-- Printed before closing: Ardour 7.3 crashes now and then while tearing a
-- session down, after everything that matters has happened.
say ("RESULT", "done")
close_session ()
quit ()
