set client_min_messages = warning;
-- While someone edits a card's script through its share link, that link holds a lock
-- ("planner_script_shares.edit_lock_until" in the future). The app's own writes of a different
-- script are refused with 55P03 meanwhile, so the two never overwrite each other; the app keeps the
-- refused text and saves it once the lock is gone. Other columns of the card stay writable.
-- Safe to run again.

-- Who holds the lock on the card's script right now, or null. Security definer so that the share
-- row is found whatever its own policies say; the holder's name is only told to the card's readers.
create or replace function public.planner_script_lock_holder(card uuid) returns text
language sql stable security definer set search_path = public as $$
  select coalesce(nullif(btrim(s.edit_lock_name), ''), 'Someone')
    from public.planner_script_shares s
   where s.card_id = card and s.edit_lock_until > now() and public.can_read_card(card)
   limit 1
$$;

create or replace function public.planner_cards_script_lock() returns trigger
language plpgsql set search_path = public as $$
declare
  holder text;
begin
  -- Only requests of signed-in app users are held back; the share link's own editor path and
  -- maintenance run under other roles.
  if current_user <> 'authenticated' or new.script is not distinct from old.script then
    return new;
  end if;
  holder := public.planner_script_lock_holder(new.id);
  if holder is not null then
    raise exception 'planner: % is editing this script through its share link', holder using errcode = '55P03';
  end if;
  return new;
end $$;

drop trigger if exists planner_cards_script_lock on public.planner_cards;
create trigger planner_cards_script_lock before update of script on public.planner_cards
  for each row execute function public.planner_cards_script_lock();
