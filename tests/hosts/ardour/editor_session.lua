-- The headless half of editor_window.sh, run by ardour7-lua:
--
--   mode=create dir=SESSION_FOLDER name=NAME [format=VST3|LV2] [type=0.0476...]
--
-- makes a 48 kHz session with one stereo track, Zorvath inserted and Module 1
-- Type set (normalised; default 1/21, Soft clip) so that slot 1 has a knob,
-- and saves it for Ardour's GUI to open. Prints "VALUE <name> <value>" for
-- Module 1 Type and Value, then "RESULT done" (or "ERROR ..." first).

io.stdout:setvbuf ("line")

local opt = {}
for _, a in ipairs (arg) do
	local k, v = a:match ("^([%w_]+)=(.*)$")
	if k then opt[k] = v end
end

local function say (...) print (table.concat ({ ... }, " ")) end

AudioEngine:set_backend ("None (Dummy)", "", "")

-- VST3 parameters are control ports, found by their label.
local function control (pi, label)
	local plugin = pi:plugin (0)
	local auto = pi:to_automatable ()
	for i = 0, plugin:parameter_count () - 1 do
		local port, ref = plugin:nth_parameter (i, false)
		if ref[2] and plugin:parameter_is_input (port) and plugin:parameter_label (port) == label then
			return auto:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
		end
	end
	return nil
end

local ok, err = pcall (function ()
	if opt.mode ~= "create" then error ("unknown mode " .. tostring (opt.mode)) end
	if not create_session (opt.dir, opt.name, 48000) then error ("create_session failed") end
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Zorvath test", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local ptype = opt.format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Zorvath", ptype, "")
	if proc:isnil () then error ("Ardour did not load the Zorvath plug-in") end
	track:add_processor_by_index (proc, 0, nil, true)
	local pi = proc:to_insert ()
	local ac = control (pi, "Module 1 Type")
	if not ac then error ("no 'Module 1 Type' parameter") end
	ac:set_value (tonumber (opt.type or (1 / 21)), PBD.GroupControlDisposition.NoGroup)
	ARDOUR.LuaAPI.wait_for_process_callback (20, 5000)
	for _, label in ipairs ({ "Module 1 Type", "Module 1 Value" }) do
		local c = control (pi, label)
		say ("VALUE", (label:gsub (" ", "_")), c and string.format ("%.6f", c:get_value ()) or "missing")
	end
	Session:save_state ("", false, false, false, false, false)
end)
if not ok then say ("ERROR", tostring (err)) end
say ("RESULT", ok and "done" or "failed")
close_session ()
quit ()
